/*
 * Starts one of three receiving applications in a Wayland session, each writing what it receives
 * to a file in this object's temporary folder. start() picks how each one is launched, and
 * received() reads the file back, empty until it has been written.
 */
#include "support/PastePeer.h"

#include "support/RawShell.h"
#include "support/WaylandSession.h"

#include <QFile>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

QString textFieldProgram()
{
    return qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u"/tests/platform/text_field_peer"_s;
}

} // namespace

QString PastePeer::name(Application application)
{
    switch (application) {
    case Application::TextField:
        return u"field"_s;
    case Application::Foot:
        return u"foot"_s;
    case Application::XTerm:
        return u"xterm"_s;
    }
    // Reached only for a value outside the enum, and gives an empty name.
    return {};
}

PastePeer::PastePeer() = default;

bool PastePeer::start(WaylandSession &session, Application application, const QString &expected)
{
    if (!m_dir.isValid())
        return false;
    const QString ready = path(u"ready"_s);
    const QStringList shell = rawShellReceiving(expected, ready, path(u"received"_s));
    QProcess *process = nullptr;
    switch (application) {
    case Application::TextField: {
        // No shell to say when it is ready: it is once shown, which its focus tells.
        const QString title = u"field "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Returns as soon as the process is started, without waiting for the field to be shown.
        return session.startNative(textFieldProgram(), {title, path(u"received"_s)}) != nullptr;
    }
    case Application::Foot:
        process = session.startNative(u"foot"_s, QStringList{u"--log-level=warning"_s} + shell);
        break;
    case Application::XTerm:
        process = session.startOnXWayland(u"xterm"_s, QStringList{u"-e"_s} + shell);
        break;
    }
    // The terminals' shell creates `ready` only after switching to raw mode, so polling for it for
    // up to 10 s tells when pasted bytes will be caught.
    return process && QTest::qWaitFor([&] { return QFile::exists(ready); }, 10000);
}

QString PastePeer::received() const
{
    QFile file(path(u"received"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace TestSupport
