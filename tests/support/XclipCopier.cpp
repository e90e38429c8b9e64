/*
 * Runs xclip as a child process for each copy and keeps every one in m_processes for the copier's
 * life. On destruction, those still running are killed.
 */
#include "support/XclipCopier.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace TestSupport {

XclipCopier::XclipCopier() = default;

XclipCopier::~XclipCopier()
{
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waits up to two seconds so each killed process has exited before its QProcess is
            // destroyed.
            process->waitForFinished(2000);
        }
    }
}

bool XclipCopier::isAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
           && !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
}

bool XclipCopier::copy(const QByteArray &bytes, const QString &target)
{
    auto process = std::make_unique<QProcess>();
    QStringList arguments{QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    process->start(QStringLiteral("xclip"), arguments);
    if (!process->waitForStarted(5000))
        return false;
    process->write(bytes);
    process->closeWriteChannel();
    // Kept, not destroyed here, since destroying a running QProcess ends xclip and its clipboard
    // ownership with it.
    m_processes.push_back(std::move(process));
    return true;
}

} // namespace TestSupport
