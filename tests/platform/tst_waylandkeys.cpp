// The paste keystroke in a Wayland session, against the real compositor (a headless sway):
// the virtual keyboard types into a native Qt field and into foot, the compositor's window list
// names the focused application, and the router picks the way that reaches it.
#include "platform/RoutingKeySynthesizer.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandKeyRoutes.h"
#include "support/PastePeer.h"
#include "support/TestMain.h"
#include "support/WaylandSession.h"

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

ZELMIO_TEST_MAIN(WaylandKeysTest)
#include "tst_waylandkeys.moc"
