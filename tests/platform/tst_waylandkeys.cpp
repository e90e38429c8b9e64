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
#include "support/PastePeer.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"

#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Shortcut = KeySynthesizer::Shortcut;
using TestSupport::PastePeer;
using TestSupport::WaylandSession;
using Application = PastePeer::Application;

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
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<RoutingKeySynthesizer> m_keys;
    std::unique_ptr<WaylandSession> m_session;
};

void WaylandKeysTest::initTestCase()
{
    if (!WaylandSession::isAvailable({u"foot"_s}))
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable({u"foot"_s}));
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
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication_data()
{
    QTest::addColumn<Application>("application");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<Shortcut>("shortcut");

    QTest::newRow("a native Qt field") << Application::TextField << u"text_field_peer"_s << Shortcut::ControlV;
    QTest::newRow("foot") << Application::Foot << u"foot"_s << Shortcut::ShiftInsert;
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication()
{
    QFETCH(Application, application);
    QFETCH(QString, appId);
    QFETCH(Shortcut, shortcut);

    const QString text = u"pasted 'natively' ✓ $HOME #7"_s;
    m_session = std::make_unique<WaylandSession>();
    PastePeer peer;
    QVERIFY(peer.start(*m_session, application, text));
    QVERIFY(WaylandSession::waitForFocus(appId));
    const auto focusedAppId = [this] {
        const auto windowClass = m_keys->focusedWindowClass();
        return windowClass ? windowClass->instanceName : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(focusedAppId(), appId, 10000);
    QCOMPARE(m_keys->shortcutForFocusedWindow(), shortcut);
    QVERIFY(m_keys->route() != nullptr);

    // A terminal pastes the primary selection on Shift+Insert.
    const bool primary = shortcut == Shortcut::ShiftInsert;
    const QString textType = u"text/plain;charset=utf-8"_s;
    QVERIFY(m_session->wlCopy(text.toUtf8(), textType, primary));
    // wl-copy owns the selection once the compositor has handed it over.
    QTRY_COMPARE_WITH_TIMEOUT(WaylandSession::wlPaste(textType, 3000, primary), std::optional<QByteArray>(text.toUtf8()),
                              5000);
    m_keys->sendPaste(shortcut);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), text, 10000);
}

// The desktop's pieces on a connection of their own, which the compositor then closes: the
// keystroke goes through XTEST into the xterm in front, trust is XTEST's, and one line says so.
void WaylandKeysTest::aLostConnectionLeavesTheKeystrokeToXTest()
{
    if (!WaylandSession::isAvailable({u"xterm"_s}))
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable({u"xterm"_s}));
    PlatformParts parts;
    QString error;
    parts.waylandConnection = WaylandConnection::open(&error);
    QVERIFY2(parts.waylandConnection, qPrintable(error));
    parts.fillInFromDesktop(TestSupport::services().config());
    auto *keys = qobject_cast<RoutingKeySynthesizer *>(parts.keySynthesizer.get());
    QVERIFY(keys && keys->typesIntoNativeWindows() && !keys->typesThroughX11Only());
    keys->setKeyUpDelay(5ms);

    const QString text = u"typed by XTEST after the loss 'x' $HOME #9"_s;
    m_session = std::make_unique<WaylandSession>();
    PastePeer xterm;
    QVERIFY(xterm.start(*m_session, PastePeer::Application::XTerm, text));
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

    const QString textType = u"text/plain;charset=utf-8"_s;
    QVERIFY(m_session->wlCopy(text.toUtf8(), textType, true));
    QTRY_COMPARE_WITH_TIMEOUT(WaylandSession::wlPaste(textType, 3000, true), std::optional<QByteArray>(text.toUtf8()), 5000);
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
