// The paste keystroke in a Wayland session, against the real compositor (a headless sway):
// the virtual keyboard types into a native Qt field and into foot, the compositor's window list
// names the focused application, and the router picks the way that reaches it; once our
// connection to the compositor is lost, XTEST types into the X11 window in front.
#include "platform/Accessibility.h"
#include "platform/PlatformParts.h"
#include "platform/RoutingKeySynthesizer.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandKeyRoutes.h"
#include "support/LogCapture.h"
#include "support/RawShell.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Shortcut = KeySynthesizer::Shortcut;
using TestSupport::WaylandSession;

namespace {

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What another native client pastes from CLIPBOARD (or PRIMARY).
QString selectionText(bool primary)
{
    QProcess paste;
    QStringList arguments{u"--no-newline"_s};
    if (primary)
        arguments << u"--primary"_s;
    paste.start(u"wl-paste"_s, arguments);
    if (!paste.waitForFinished(3000))
        return {};
    return QString::fromUtf8(paste.readAllStandardOutput());
}

} // namespace

class WaylandKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void pastesIntoTheFocusedNativeApplication_data();
    void pastesIntoTheFocusedNativeApplication();
    void aLostConnectionLeavesTheKeystrokeToXTest();

private:
    // Puts `text` on PRIMARY through wl-copy, until the test function ends.
    void wlCopyPrimary(const QString &text);

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<RoutingKeySynthesizer> m_keys;
    std::unique_ptr<WaylandSession> m_session;
    std::unique_ptr<QProcess> m_primaryOwner;
};

void WaylandKeysTest::initTestCase()
{
    if (!WaylandSession::isAvailable() || QStandardPaths::findExecutable(u"foot"_s).isEmpty())
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable() + u" (and foot)"_s);
    QString error;
    m_connection = WaylandConnection::open(&error);
    QVERIFY2(m_connection, qPrintable(error));
    m_keys = WaylandKeyRoutes::makeRouter(*m_connection, {});
    QVERIFY2(m_keys->typesIntoNativeWindows(), "sway offers the virtual keyboard");
    m_keys->setKeyUpDelay(5ms);
}

void WaylandKeysTest::cleanup()
{
    m_session.reset();
    if (m_primaryOwner) {
        m_primaryOwner->kill();
        m_primaryOwner->waitForFinished(5000);
        m_primaryOwner.reset();
    }
}

void WaylandKeysTest::wlCopyPrimary(const QString &text)
{
    m_primaryOwner = std::make_unique<QProcess>();
    m_primaryOwner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_primaryOwner->start(u"wl-copy"_s, {u"--foreground"_s, u"--primary"_s, u"--"_s, text});
    QVERIFY(m_primaryOwner->waitForStarted(5000));
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<Shortcut>("shortcut");

    QTest::newRow("a native Qt field") << u"field"_s << u"text_field_peer"_s << Shortcut::ControlV;
    QTest::newRow("foot") << u"foot"_s << u"foot"_s << Shortcut::ShiftInsert;
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication()
{
    QFETCH(QString, application);
    QFETCH(QString, appId);
    QFETCH(Shortcut, shortcut);

    const QString text = u"pasted 'natively' ✓ $HOME #7"_s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = dir.filePath(u"received"_s);
    const QString ready = dir.filePath(u"ready"_s);
    m_session = std::make_unique<WaylandSession>();
    if (application == u"foot") {
        QVERIFY(m_session->startNative(u"foot"_s, QStringList{u"--log-level=warning"_s}
                                                      + TestSupport::rawShellReceiving(text, ready, received)));
    } else {
        QVERIFY(m_session->startNative(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u"/tests/platform/text_field_peer"_s,
                                       {u"field "_s + QUuid::createUuid().toString(QUuid::WithoutBraces), received}));
        QFile(ready).open(QIODevice::WriteOnly);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    QVERIFY(WaylandSession::waitForFocus(appId));
    const auto focusedAppId = [this] {
        const auto windowClass = m_keys->focusedWindowClass();
        return windowClass ? windowClass->instanceName : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(focusedAppId(), appId, 10000);
    QCOMPARE(m_keys->shortcutForFocusedWindow(), shortcut);
    QVERIFY(m_keys->route() != nullptr);

    if (shortcut == Shortcut::ShiftInsert)
        wlCopyPrimary(text);
    else
        QVERIFY(m_session->wlCopy(text.toUtf8()));
    // wl-copy owns the selection once the compositor has handed it over.
    QTRY_COMPARE_WITH_TIMEOUT(selectionText(shortcut == Shortcut::ShiftInsert), text, 5000);
    m_keys->sendPaste(shortcut);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(received), text, 10000);
}

// The desktop's pieces on a connection of their own, which the compositor then closes: the
// keystroke goes through XTEST into the xterm in front, trust is XTEST's, and one line says so.
void WaylandKeysTest::aLostConnectionLeavesTheKeystrokeToXTest()
{
    if (!TestSupport::XtermReceiving::isInstalled())
        ZELMIO_SKIP_OR_FAIL(u"needs xterm (scripts/install-deps)"_s);
    PlatformParts parts;
    QString error;
    parts.waylandConnection = WaylandConnection::open(&error);
    QVERIFY2(parts.waylandConnection, qPrintable(error));
    parts.fillInFromDesktop(TestSupport::services().config());
    auto *keys = qobject_cast<RoutingKeySynthesizer *>(parts.keySynthesizer.get());
    QVERIFY(keys && keys->typesIntoNativeWindows() && !keys->typesThroughX11Only());
    keys->setKeyUpDelay(5ms);

    const QString text = u"typed by XTEST after the loss 'x' $HOME #9"_s;
    TestSupport::XtermReceiving xterm(text);
    QVERIFY(xterm.start());
    QVERIFY(WaylandSession::waitForFocus(u"XTerm"_s));

    TestSupport::LogCapture log;
    WaylandConnection &connection = *parts.waylandConnection;
    QSignalSpy lost(&connection, &WaylandConnection::lost);
    const auto failedRequest = WaylandSession::provokeProtocolError(connection);
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QTRY_VERIFY(keys->typesThroughX11Only());
    QVERIFY(!keys->typesIntoNativeWindows());
    const QStringList notes = log.notes(u"zelmio.wayland"_s).filter(u"paste keystroke"_s);
    QVERIFY2(notes.size() == 1 && notes.first().contains(u"XTEST types it now"_s), qPrintable(notes.join(u'\n')));
    QVERIFY2(parts.accessibility->isTrusted(), "the session's X server has XTEST");

    wlCopyPrimary(text);
    QTRY_COMPARE_WITH_TIMEOUT(selectionText(true), text, 5000);
    QCOMPARE(keys->shortcutForFocusedWindow(), Shortcut::ShiftInsert);
    QList<std::pair<KeySynthesizer::Stroke, bool>> reports;
    keys->sendPaste(Shortcut::ShiftInsert, [&reports](KeySynthesizer::Stroke stroke, bool posted) {
        reports.append({stroke, posted});
    });
    QTRY_COMPARE_WITH_TIMEOUT(xterm.received(), text, 10000);
    QTRY_COMPARE(reports.size(), 2);
    QVERIFY(reports.first().second && reports.last().second);
}

ZELMIO_TEST_MAIN(WaylandKeysTest)
#include "tst_waylandkeys.moc"
