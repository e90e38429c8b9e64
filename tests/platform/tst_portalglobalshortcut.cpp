// The hotkey through the desktop's GlobalShortcuts portal, against a stand-in of the portal on
// a bus of the test's own: no real portal backend binds a shortcut for a program that is not
// sandboxed here, and the stand-in can give both the answer that binds and the one KDE Plasma
// 5.27 gives (success, nothing bound). Run inside the headless KDE session as well, the suite
// also asks KDE's own portal.
#include "platform/PortalGlobalShortcut.h"
#include "platform/RemoteDesktopKeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// How the stand-in answers a bind.
enum class BindAnswer { Binds, SuccessWithEmptyList, SuccessWithoutTrigger, Cancelled };

// The portal's GlobalShortcuts interface as a desktop offers it: requests answered through a
// Response signal on the request's own path, presses sent as Activated.
class GlobalShortcutsStandIn final : public QDBusVirtualObject
{
public:
    // Keeps the connection it is registered on, which is used to send the Response and Activated
    // signals.
    GlobalShortcutsStandIn(const QDBusConnection &bus, BindAnswer answer)
        : m_bus(bus)
        , m_answer(answer)
    {
    }

    // Gives no introspection data; calls are dispatched by member name alone.
    QString introspect(const QString &) const override { return {}; }

    // Answers only CreateSession and BindShortcuts and returns false for any other member, leaving
    // it unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList arguments = message.arguments();
        // The options map is the last argument of both calls and carries the tokens that name the
        // paths.
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
        // Built from the caller's unique name without its leading colon, with dots turned into
        // underscores: sender ":1.42" with token "t1" gives …/request/1_42/t1.
        const QString requestPath = u"/org/freedesktop/portal/desktop/request/"_s
                                    + message.service().mid(1).replace(u'.', u'_') + u'/'
                                    + options.value(u"handle_token"_s).toString();
        // Records every member in arrival order; the cases compare the whole list.
        calls << message.member();
        if (message.member() == u"CreateSession") {
            // The session path is kept so the cases can send Activated for this session, or for a
            // different one.
            session = u"/org/freedesktop/portal/desktop/session/x/"_s + options.value(u"session_handle_token"_s).toString();
            // The reply carries the request path, and the Response on that path follows; both are
            // sent before handleMessage returns.
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
            // Response code 0 is success; the result names the new session.
            respond(requestPath, 0, {{u"session_handle"_s, session}});
            return true;
        }
        if (message.member() == u"BindShortcuts") {
            // The second argument is the list of shortcuts asked for; a later bind of the same id
            // replaces its entry.
            for (const PortalShortcut &entry : qdbus_cast<QList<PortalShortcut>>(arguments.at(1)))
                asked.insert(entry.id, entry.properties);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
            answerBind(requestPath);
            return true;
        }
        return false;
    }

    void activate(const QString &sessionHandle, const QString &id) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                         u"org.freedesktop.portal.GlobalShortcuts"_s, u"Activated"_s);
        // Session path, shortcut id, a timestamp of 1 and empty options, in the order of the
        // Activated signal.
        signal << QVariant::fromValue(QDBusObjectPath(sessionHandle)) << id << quint64(1) << QVariantMap();
        m_bus.send(signal);
    }

    QStringList calls;
    // Overwritten by each CreateSession, so after a rebind it holds the latest session.
    QString session;
    QMap<QString, QVariantMap> asked; // the shortcuts the client asked for, by id

private:
    void answerBind(const QString &requestPath) const
    {
        // Every answer that lists our shortcut has a description; only Binds adds
        // trigger_description.
        QVariantMap properties{{u"description"_s, u"Show or hide Zelmio"_s}};
        switch (m_answer) {
        case BindAnswer::Cancelled:
            // Code 1 with no results: the bind was cancelled.
            respond(requestPath, 1, {});
            return;
        case BindAnswer::SuccessWithEmptyList:
            // Success, but no shortcut in the list.
            respond(requestPath, 0, {{u"shortcuts"_s, QVariant::fromValue(bound({}))}});
            return;
        case BindAnswer::SuccessWithoutTrigger:
            // Success listing our id, but with no trigger_description.
            respond(requestPath, 0, {{u"shortcuts"_s, QVariant::fromValue(bound({{PortalGlobalShortcut::kShortcutId, properties}}))}});
            return;
        case BindAnswer::Binds:
            properties.insert(u"trigger_description"_s, u"Meta+Shift+V"_s);
            respond(requestPath, 0, {{u"shortcuts"_s, QVariant::fromValue(bound({{PortalGlobalShortcut::kShortcutId, properties}}))}});
            return;
        }
    }

    // Returns its argument, so a braced list becomes a QList<PortalShortcut> for
    // QVariant::fromValue.
    static QList<PortalShortcut> bound(const QList<PortalShortcut> &shortcuts) { return shortcuts; }

    void respond(const QString &path, uint response, const QVariantMap &results) const
    {
        // The Response goes out on the request's own path, where the client waits for it.
        QDBusMessage signal = QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        signal << response << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    BindAnswer m_answer;
};

// The combination most cases grab; its preferred trigger is SHIFT+LOGO+v.
const HotkeyCombination kCommandShiftV{0x76 /* XK_v */, HotkeyModifier::Command | HotkeyModifier::Shift};

} // namespace

// Lets BindAnswer serve as a data column.
Q_DECLARE_METATYPE(BindAnswer)

class PortalGlobalShortcutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void preferredTriggerFollowsTheShortcutsNotation_data();
    void preferredTriggerFollowsTheShortcutsNotation();
    void onlyAReplyNamingATriggerCountsAsBound_data();
    void onlyAReplyNamingATriggerCountsAsBound();
    void pressesCountOnlyForOurShortcutWhileGrabbed();
    void withoutAPortalNothingIsBound();
    void kdePlasmasOwnPortalIsNotTakenAtItsWord();

private:
    // One private bus for the whole suite; each case opens its own named connections to it.
    std::unique_ptr<PrivateBus> m_bus;
};

void PortalGlobalShortcutTest::initTestCase()
{
    PortalGlobalShortcut::registerTypes();
    m_bus = std::make_unique<PrivateBus>();
    // An empty address means dbus-daemon did not start.
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon must start a bus of the test's own");
}

void PortalGlobalShortcutTest::preferredTriggerFollowsTheShortcutsNotation_data()
{
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("trigger");
    // Command is written as LOGO and Option as ALT, with the keysym's name last.
    QTest::newRow("Command + Shift + V") << quint32(0x76) << (HotkeyModifier::Command | HotkeyModifier::Shift) << u"SHIFT+LOGO+v"_s;
    QTest::newRow("Control + Option + Space") << quint32(0x20) << (HotkeyModifier::Control | HotkeyModifier::Option) << u"CTRL+ALT+space"_s;
    QTest::newRow("Return alone") << quint32(0xff0d) << quint32(0) << u"Return"_s;
    // A keysym without a name gives an empty trigger.
    QTest::newRow("a key without a name") << quint32(0x7fffffff) << HotkeyModifier::Command << QString();
}

void PortalGlobalShortcutTest::preferredTriggerFollowsTheShortcutsNotation()
{
    QFETCH(quint32, keysym);
    QFETCH(quint32, modifiers);
    QFETCH(QString, trigger);
    QCOMPARE(PortalGlobalShortcut::preferredTrigger({keysym, modifiers}), trigger);
}

void PortalGlobalShortcutTest::onlyAReplyNamingATriggerCountsAsBound_data()
{
    QTest::addColumn<BindAnswer>("answer");
    QTest::addColumn<PortalGlobalShortcut::State>("state");
    QTest::addColumn<QString>("note");
    QTest::newRow("binds") << BindAnswer::Binds << PortalGlobalShortcut::State::Bound
                           << u"The desktop's shortcut portal bound SHIFT+LOGO+v as Meta+Shift+V"_s;
    QTest::newRow("success, empty list (KDE 5.27)") << BindAnswer::SuccessWithEmptyList << PortalGlobalShortcut::State::NotBound
                                                    << u"(the portal answered success but bound no trigger)"_s;
    QTest::newRow("success, no trigger") << BindAnswer::SuccessWithoutTrigger << PortalGlobalShortcut::State::NotBound
                                         << u"(the portal answered success but bound no trigger)"_s;
    QTest::newRow("cancelled") << BindAnswer::Cancelled << PortalGlobalShortcut::State::NotBound
                               << u"(the bind was cancelled)"_s;
}

void PortalGlobalShortcutTest::onlyAReplyNamingATriggerCountsAsBound()
{
    QFETCH(BindAnswer, answer);
    QFETCH(PortalGlobalShortcut::State, state);
    QFETCH(QString, note);
    // The data tag keeps the connection names unique per row, since connectToBus with a name
    // already in use returns the existing connection.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus->address(), u"portal-"_s + QString::fromLatin1(QTest::currentDataTag()));
    QDBusConnection clientBus = QDBusConnection::connectToBus(m_bus->address(), u"client-"_s + QString::fromLatin1(QTest::currentDataTag()));
    GlobalShortcutsStandIn portal(portalBus, answer);
    // Object and service are registered before the client is created, so the first grab finds the
    // portal.
    QVERIFY(portalBus.registerVirtualObject(u"/org/freedesktop/portal/desktop"_s, &portal));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));

    TestSupport::LogCapture log;
    PortalGlobalShortcut shortcut(clientBus);
    QSignalSpy finished(&shortcut, &PortalGlobalShortcut::bindingFinished);
    // Both calls report no error even when the bind ends unbound; the outcome comes only with
    // bindingFinished.
    QCOMPARE(shortcut.installHandler(), std::nullopt);
    QCOMPARE(shortcut.grab(kCommandShiftV), std::nullopt);
    QVERIFY(finished.wait(5000));
    QCOMPARE(shortcut.state(), state);
    // Exactly one session and one bind per grab.
    QCOMPARE(portal.calls, (QStringList{u"CreateSession"_s, u"BindShortcuts"_s}));
    QCOMPARE(portal.asked.value(PortalGlobalShortcut::kShortcutId).value(u"preferred_trigger"_s).toString(), u"SHIFT+LOGO+v"_s);
    const QStringList notes = log.notes(u"zelmio.portal"_s);
    // Exactly one note per outcome.
    QVERIFY2(notes.size() == 1 && notes.first().contains(note), qPrintable(notes.join(u'\n')));
    if (state == PortalGlobalShortcut::State::NotBound) {
        // Never a hotkey the user is left to believe in: the way that works is named.
        QVERIFY(notes.first().contains(u"Bind `zelmio --toggle`"_s));
        QSignalSpy pressed(&shortcut, &GlobalHotkey::pressed);
        // Our own session and id, sent while unbound, must not count as a press.
        portal.activate(portal.session, PortalGlobalShortcut::kShortcutId);
        QVERIFY(!pressed.wait(300));
    }

    // Releases the service name and path so the next row can claim them.
    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    portalBus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
    QDBusConnection::disconnectFromBus(portalBus.name());
    QDBusConnection::disconnectFromBus(clientBus.name());
}

void PortalGlobalShortcutTest::pressesCountOnlyForOurShortcutWhileGrabbed()
{
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus->address(), u"portal-presses"_s);
    QDBusConnection clientBus = QDBusConnection::connectToBus(m_bus->address(), u"client-presses"_s);
    GlobalShortcutsStandIn portal(portalBus, BindAnswer::Binds);
    QVERIFY(portalBus.registerVirtualObject(u"/org/freedesktop/portal/desktop"_s, &portal));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));

    PortalGlobalShortcut shortcut(clientBus);
    QSignalSpy finished(&shortcut, &PortalGlobalShortcut::bindingFinished);
    QSignalSpy pressed(&shortcut, &GlobalHotkey::pressed);
    shortcut.installHandler();
    shortcut.grab(kCommandShiftV);
    QVERIFY(finished.wait(5000));
    QCOMPARE(shortcut.state(), PortalGlobalShortcut::State::Bound);
    // The trigger description shown is the one the portal returned, not the one asked for.
    QCOMPARE(shortcut.triggerDescription(), u"Meta+Shift+V"_s);

    portal.activate(portal.session, PortalGlobalShortcut::kShortcutId);
    QVERIFY(pressed.wait(3000));
    // A single Activated gives a single press.
    QCOMPARE(pressed.size(), 1);

    // Another program's session or shortcut is not ours.
    portal.activate(portal.session + u"-other"_s, PortalGlobalShortcut::kShortcutId);
    portal.activate(portal.session, u"something-else"_s);
    // Suspended (the key recorder is open): the binding stays, presses do not count.
    shortcut.ungrab();
    portal.activate(portal.session, PortalGlobalShortcut::kShortcutId);
    // Three activations since the last press, none of which counts.
    QVERIFY(!pressed.wait(300));
    QCOMPARE(pressed.size(), 1);

    // The same combination again needs no new bind; the next press counts.
    shortcut.grab(kCommandShiftV);
    portal.activate(portal.session, PortalGlobalShortcut::kShortcutId);
    QVERIFY(pressed.wait(3000));
    // Still two calls: the regrab sent nothing to the portal.
    QCOMPARE(portal.calls, (QStringList{u"CreateSession"_s, u"BindShortcuts"_s}));

    // Another combination is bound in a session of its own.
    shortcut.grab({0x63 /* XK_c */, HotkeyModifier::Control});
    QVERIFY(finished.wait(5000));
    // A second CreateSession and BindShortcuts, four calls in all.
    QCOMPARE(portal.calls.size(), 4);
    // The entry for our id now asks for CTRL+c.
    QCOMPARE(portal.asked.value(PortalGlobalShortcut::kShortcutId).value(u"preferred_trigger"_s).toString(), u"CTRL+c"_s);

    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    portalBus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
}

void PortalGlobalShortcutTest::withoutAPortalNothingIsBound()
{
    QDBusConnection clientBus = QDBusConnection::connectToBus(m_bus->address(), u"client-alone"_s);
    TestSupport::LogCapture log;
    PortalGlobalShortcut shortcut(clientBus);
    QSignalSpy finished(&shortcut, &PortalGlobalShortcut::bindingFinished);
    shortcut.installHandler();
    // With no portal, the grab still reports no error.
    QCOMPARE(shortcut.grab(kCommandShiftV), std::nullopt);
    // bindingFinished still fires once, ending unbound.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(shortcut.state(), PortalGlobalShortcut::State::NotBound);
    QVERIFY(log.notes(u"zelmio.portal"_s).join(u'\n').contains(u"Bind `zelmio --toggle`"_s));
    // Nor is there a keyboard to type the paste with.
    QVERIFY(!RemoteDesktopKeySynthesizer::ifOffered(clientBus));

    // The desktop's portal starting later (the session still starting up) is asked then.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus->address(), u"portal-late"_s);
    GlobalShortcutsStandIn portal(portalBus, BindAnswer::Binds);
    QVERIFY(portalBus.registerVirtualObject(u"/org/freedesktop/portal/desktop"_s, &portal));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));
    // A second bindingFinished, with no new grab, shows the portal appearing on the bus is noticed
    // and the bind retried.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QCOMPARE(shortcut.state(), PortalGlobalShortcut::State::Bound);
    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    portalBus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
}

// The real portal of KDE Plasma 5.27 (tests/support/kwin-session): it answers an unsandboxed
// program's bind with success and binds nothing.
void PortalGlobalShortcutTest::kdePlasmasOwnPortalIsNotTakenAtItsWord()
{
    // The real portal is only there inside that session.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP") != u"KDE")
        QSKIP("runs inside the headless KDE session of tests/support/kwin-session");
    // Started as the desktop starts it with the session.
    QVERIFY(QDBusConnection::sessionBus().interface()->startService(u"org.freedesktop.portal.Desktop"_s).isValid());
    TestSupport::LogCapture log;
    PortalGlobalShortcut shortcut(QDBusConnection::sessionBus());
    QSignalSpy finished(&shortcut, &PortalGlobalShortcut::bindingFinished);
    shortcut.installHandler();
    shortcut.grab(kCommandShiftV);
    // A generous wait, since the real portal may be slow to start.
    QVERIFY(finished.wait(30000));
    QCOMPARE(shortcut.state(), PortalGlobalShortcut::State::NotBound);
    const QString notes = log.notes(u"zelmio.portal"_s).join(u'\n');
    QVERIFY2(notes.contains(u"(the portal answered success but bound no trigger)"_s) && notes.contains(u"Bind `zelmio --toggle`"_s),
             qPrintable(notes));
}

ZELMIO_TEST_MAIN(PortalGlobalShortcutTest)
#include "tst_portalglobalshortcut.moc"
