// The paste into a native Wayland window of a GNOME desktop (a headless mutter with XWayland,
// tests/support/gnome-session), through the desktop's RemoteDesktop portal: GNOME offers no
// virtual keyboard to clients and drops XTEST keys aimed at native windows. The portal's GNOME
// backend asks the user in a dialog, once per session (this portal keeps no grant); the test
// answers it as a person would, with the keyboard, through mutter's own remote-desktop API, and
// watches the dialog through the accessibility tree GTK publishes of it.
#include "PopupViewHarness.h"
#include "platform/RemoteDesktopKeySynthesizer.h"
#include "platform/XTestClient.h"
#include "support/NativeTextField.h"
#include "support/ServiceFixture.h"

#include "app/ZelmioApp.h"
#include "platform/Pasteboard.h"
#include "services/APIService.h"
#include "services/ClipboardWatcher.h"
#include "support/Await.h"
#include "support/ClipboardRead.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"
#include "views/ClipboardPopupView.h"
#include "views/PopupWindow.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>

#include <X11/keysym.h>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using TestSupport::await;

namespace {

// The keyboard of the desktop itself, as mutter lets a remote-desktop client have it without a
// dialog: what a person types at the machine.
class DesktopKeyboard final
{
public:
    bool open()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QDBusReply<QDBusObjectPath> session = bus.call(QDBusMessage::createMethodCall(
            u"org.gnome.Mutter.RemoteDesktop"_s, u"/org/gnome/Mutter/RemoteDesktop"_s,
            u"org.gnome.Mutter.RemoteDesktop"_s, u"CreateSession"_s));
        if (!session.isValid())
            return false;
        m_session = session.value().path();
        if (bus.call(method(u"Start"_s)).type() != QDBusMessage::ReplyMessage)
            return false;
        // A new virtual keyboard loses what it types before the desktop has set it up.
        tap({XK_Shift_L});
        QTest::qWait(500);
        return true;
    }
    void close()
    {
        if (!m_session.isEmpty())
            QDBusConnection::sessionBus().call(method(u"Stop"_s));
    }

    void press(quint32 keysym, bool down)
    {
        QDBusMessage call = method(u"NotifyKeyboardKeysym"_s);
        call << keysym << down;
        QDBusConnection::sessionBus().call(call);
    }
    void tap(const QList<quint32> &keysyms)
    {
        for (quint32 keysym : keysyms)
            press(keysym, true);
        for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
            press(*it, false);
        QTest::qWait(100);
    }

private:
    QDBusMessage method(const QString &name) const
    {
        return QDBusMessage::createMethodCall(u"org.gnome.Mutter.RemoteDesktop"_s, m_session,
                                              u"org.gnome.Mutter.RemoteDesktop.Session"_s, name);
    }

    QString m_session;
};

// The portal's permission dialog as the session's accessibility bus shows it (GTK publishes every
// widget there with its state): whether it is up with the keyboard focus, and whether its Share
// button takes an answer yet. Share is enabled only once the "Allow remote interaction" switch
// is on, and GTK turns the switch on at the end of its animation, some 100 ms after the key
// (more under load): a key typed before then is lost.
class PortalDialog final
{
public:
    struct State
    {
        bool shown = false;   // up, with the keyboard focus
        bool canShare = false; // the Share button is enabled
    };

    State read()
    {
        if (!m_bus.isConnected() && !connect())
            return {};
        for (const Node &application : children({u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s})) {
            if (name(application) != u"xdg-desktop-portal-gnome")
                continue;
            for (const Node &window : children(application)) {
                if (name(window) != u"Remote desktop")
                    continue;
                const std::optional<Node> share = find(window, u"button"_s, u"Share"_s, 12);
                return {hasState(window, kActive), share && hasState(*share, kSensitive)};
            }
        }
        return {};
    }

private:
    // An accessible object: the bus name of its application and its path there.
    struct Node
    {
        QString service;
        QString path;
    };
    static constexpr int kActive = 1;
    static constexpr int kSensitive = 24;

    bool connect()
    {
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
        if (!address.isValid())
            return false;
        m_bus = QDBusConnection::connectToBus(address.value(), u"accessibility"_s);
        return m_bus.isConnected();
    }

    QDBusMessage call(const Node &node, const QString &interface, const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 2000);
    }

    QList<Node> children(const Node &node) const
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
        QList<Node> nodes;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return nodes;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Node child;
            QDBusObjectPath path;
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            nodes << child;
        }
        list.endArray();
        return nodes;
    }

    QString name(const Node &node) const
    {
        const QDBusMessage reply = call(node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                        {u"org.a11y.atspi.Accessible"_s, u"Name"_s});
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    QString role(const Node &node) const
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetRoleName"_s);
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    bool hasState(const Node &node, int state) const
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetState"_s);
        if (reply.arguments().isEmpty())
            return false;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
        return words.size() > state / 32 && (words.at(state / 32) >> (state % 32)) & 1;
    }

    // The first object under `node` (depth first) with that role whose name holds `text`.
    std::optional<Node> find(const Node &node, const QString &wantedRole, const QString &text, int depth) const
    {
        for (const Node &child : children(node)) {
            if (role(child) == wantedRole && name(child).contains(text))
                return child;
            if (depth > 0)
                if (const std::optional<Node> found = find(child, wantedRole, text, depth - 1))
                    return found;
        }
        return std::nullopt;
    }

    QDBusConnection m_bus{u"accessibility-not-connected"_s};
};

PlatformParts gnomeParts()
{
    PlatformParts parts = TestSupport::fakeParts({.keyring = true});
    parts.keySynthesizer = std::make_unique<RemoteDesktopKeySynthesizer>(QDBusConnection::sessionBus());
    return parts;
}

} // namespace

class PopupPortalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theSessionsPortalOffersAKeyboard();
    void laterInTheDialogTypesNothing();
    void grantedOnceThenPastedWithoutAsking();

private:
    void openPopup();
    void clickCard(const ClipboardEntry &item);
    enum class Answer { Later, Share };
    // Waits for the portal's dialog and answers it with the keyboard, each key once the dialog
    // takes it; returns once the field has the focus back.
    void answerTheDialog(Answer answer);
    RemoteDesktopKeySynthesizer &keys() const
    {
        return static_cast<RemoteDesktopKeySynthesizer &>(TestSupport::services().keySynthesizer());
    }

    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    AppWindows m_windows;
    XTestClient m_pointer;
    DesktopKeyboard m_keyboard;
    PortalDialog m_dialog;
    std::unique_ptr<PopupWindow> m_popup;
    TestSupport::NativeTextField m_field;
};

void PopupPortalTest::initTestCase()
{
    const bool ready = QGuiApplication::platformName() == u"xcb"_s && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                       && m_pointer.isOpen() && m_keyboard.open();
    if (!ready) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the headless GNOME desktop of tests/support/gnome-session");
        QSKIP("needs the headless GNOME desktop of tests/support/gnome-session");
    }
    m_fixture = std::make_unique<TestSupport::ServiceFixture>();
    m_windows = ZelmioApp::windows(TestSupport::services());
    TestSupport::services().watcher().setPollInterval(20);
    TestSupport::services().watcher().start();

    QVERIFY(m_field.start(u"native field"_s));
    // A new window gets the keyboard focus.
    QTRY_VERIFY_WITH_TIMEOUT(m_field.hasFocus(), 20000);
}

void PopupPortalTest::cleanupTestCase()
{
    m_popup.reset();
    if (QGuiApplication::platformName() == u"xcb"_s)
        TestSupport::services().watcher().stop();
    m_keyboard.close();
}

void PopupPortalTest::openPopup()
{
    if (!m_popup)
        m_popup = std::make_unique<PopupWindow>(TestSupport::services(), m_windows.makePopupContent);
    TestSupport::showPopupPanel(*m_popup);
}

void PopupPortalTest::clickCard(const ClipboardEntry &item)
{
    const QPoint card = TestSupport::cardBodyOnScreen(*m_popup, item.id);
    QVERIFY2(!card.isNull(), "the card is listed");
    m_pointer.click(card);
}

void PopupPortalTest::answerTheDialog(Answer answer)
{
    QTRY_VERIFY2_WITH_TIMEOUT(m_dialog.read().shown, "the portal's dialog must come up with the focus, as the accessibility bus shows it", 30000);
    if (answer == Answer::Later) {
        m_keyboard.tap({XK_Escape});
    } else {
        // "Allow remote interaction", then "Share" once the switch has enabled it.
        m_keyboard.tap({XK_space});
        QTRY_VERIFY2_WITH_TIMEOUT(m_dialog.read().canShare, "the switch must enable Share", 10000);
        m_keyboard.tap({XK_Alt_L, XK_s});
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_field.hasFocus(), 10000);
}

void PopupPortalTest::theSessionsPortalOffersAKeyboard()
{
    QVERIFY(RemoteDesktopKeySynthesizer::ifOffered());
}

void PopupPortalTest::laterInTheDialogTypesNothing()
{
    const ClipboardEntry item = m_fixture->addText(u"kept on the clipboard"_s);
    openPopup();
    QSignalSpy finished(&keys(), &RemoteDesktopKeySynthesizer::sessionFinishedStarting);
    QSignalSpy sent(&keys(), &RemoteDesktopKeySynthesizer::keySent);
    clickCard(item);
    QTRY_COMPARE(keys().state(), RemoteDesktopKeySynthesizer::State::Starting);
    QVERIFY(!m_popup->isVisible());
    answerTheDialog(Answer::Later);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(keys().state(), RemoteDesktopKeySynthesizer::State::Idle);
    QTest::qWait(500);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(m_field.text(), QString());
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, u"kept on the clipboard"_s);
}

void PopupPortalTest::grantedOnceThenPastedWithoutAsking()
{
    const ClipboardEntry first = m_fixture->addText(u"first 🌍 "_s);
    openPopup();
    QSignalSpy finished(&keys(), &RemoteDesktopKeySynthesizer::sessionFinishedStarting);
    clickCard(first);
    QTRY_COMPARE(keys().state(), RemoteDesktopKeySynthesizer::State::Starting);
    answerTheDialog(Answer::Share);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_field.text(), u"first 🌍 "_s, 10000);

    // The session stands: the next card is typed without a dialog.
    const ClipboardEntry second = m_fixture->addText(u"second"_s);
    openPopup();
    clickCard(second);
    QTRY_COMPARE_WITH_TIMEOUT(m_field.text(), u"first 🌍 second"_s, 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(keys().state(), RemoteDesktopKeySynthesizer::State::Started);
}

ZELMIO_TEST_MAIN_WITH(PopupPortalTest, gnomeParts())
#include "tst_popup_portal.moc"
