/*
 * Builds the raw-mode shell command, and runs it under xterm with its ready and received files in
 * a temporary folder.
 */
#include "support/RawShell.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace TestSupport {

QStringList rawShellReceiving(const QString &text, const QString &ready, const QString &received)
{
    // The paths and the byte count are passed as positional arguments after "sh", which becomes
    // $0, so no path is quoted into the script. head -c stops after that many bytes: "héllo" gives
    // 6, not 5.
    return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral(R"(stty raw -echo && : > "$1" && head -c "$2" > "$3")"), QStringLiteral("sh"), ready,
            QString::number(text.toUtf8().size()), received};
}

XtermReceiving::XtermReceiving(const QString &text)
    : m_text(text)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

XtermReceiving::~XtermReceiving()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool XtermReceiving::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty();
}

bool XtermReceiving::start(int timeoutMs)
{
    if (!m_dir.isValid())
        return false;
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    m_process.start(QStringLiteral("xterm"), QStringList{QStringLiteral("-e")}
                                                 + rawShellReceiving(m_text, ready, m_dir.filePath(QStringLiteral("received"))));
    // waitForStarted only says that xterm launched, while the file says that the shell inside is
    // listening.
    return m_process.waitForStarted(5000) && QTest::qWaitFor([&ready] { return QFile::exists(ready); }, timeoutMs);
}

QString XtermReceiving::received() const
{
    QFile file(m_dir.filePath(QStringLiteral("received")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace TestSupport
