// The tray icon where the desktop's tray is a StatusNotifierItem host (KDE Plasma, GNOME with
// its AppIndicator extension, also under Wayland): with a watcher on the session bus, Qt
// registers the icon as an item over D-Bus instead of embedding a window. A watcher of the
// test's own, on a bus of the test's own, plays the desktop's part: it takes the registration,
// activates the item as a left click does and reads the menu the item exports.
#include "DevService.h"
#include "app/AppDelegate.h"
#include "app/StatusItem.h"
#include "core/AppConfig.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/HotkeyService.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakeAccessibility.h"
#include "support/MemorySecretStore.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/PopupWindow.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLabel>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::await;

namespace {

// The desktop's side of the protocol: items register here, a host is said to be present.
class WatcherStandIn final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // Where the registered item answers: its bus name and object path.
    QPair<QString, QString> item() const { return m_item; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message)
    {
        // Either a bus name (the item at the usual path) or a path on the caller's connection.
        m_item = serviceOrPath.startsWith(u'/') ? qMakePair(message.service(), serviceOrPath)
                                                 : qMakePair(serviceOrPath, u"/StatusNotifierItem"_s);
        m_items << m_item.first;
        Q_EMIT StatusNotifierItemRegistered(serviceOrPath);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
    QPair<QString, QString> m_item;
};

// One entry of an exported menu (com.canonical.dbusmenu's (ia{sv}av) layout).
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;
};

void readEntry(const QDBusArgument &argument, MenuEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuEntry childEntry;
        readEntry(child.variant().value<QDBusArgument>(), childEntry);
        entry.children << childEntry;
    }
    argument.endArray();
    argument.endStructure();
}

// "-" for a separator, else the label.
QStringList titlesOf(const MenuEntry &menu)
{
    QStringList titles;
    for (const MenuEntry &entry : menu.children) {
        const bool separator = entry.properties.value(u"type"_s).toString() == u"separator";
        titles << (separator ? u"-"_s : entry.properties.value(u"label"_s).toString());
    }
    return titles;
}

} // namespace

class StatusNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theIconRegistersActivatesAndExportsItsMenu();

private:
    std::unique_ptr<AppDelegate> makeDelegate();
    QDBusMessage callItem(const QString &interface, const QString &method, const QVariantList &arguments = {}) const;
    static QDBusMessage callAsTheDesktop(const QDBusMessage &call);

    DevService m_service;
    TestSupport::DesktopFakes m_fakes;
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});
    WatcherStandIn m_watcher;
};

void StatusNotifierTest::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb") {
        // Only the desktop platforms ask the bus for a tray host.
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test");
        QSKIP("needs the X server of make test");
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "the test's own bus must be up");
    QVERIFY(bus.registerObject(u"/StatusNotifierWatcher"_s, &m_watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                   | QDBusConnection::ExportAllSignals));
    QVERIFY(bus.registerService(u"org.kde.StatusNotifierWatcher"_s));
    QVERIFY(m_service.start() != 0);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().config().setWsBaseUrl(m_service.wsBaseUrl());
    m_fakes.accessibility->trusted = true;
}

std::unique_ptr<AppDelegate> StatusNotifierTest::makeDelegate()
{
    AppWindows windows;
    windows.makeLoginWindow = [](std::function<void()>) { return new QLabel(u"sign in"_s); };
    windows.makePopupContent = [](std::function<void()>) { return new QLabel(u"history"_s); };
    auto delegate = std::make_unique<AppDelegate>(*m_services, windows);
    delegate->setDelays(10ms, 10ms);
    delegate->setSingleInstanceName(u"statusnotifier-test-%1.socket"_s.arg(QRandomGenerator::global()->generate()));
    return delegate;
}

QDBusMessage StatusNotifierTest::callItem(const QString &interface, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_watcher.item().first, m_watcher.item().second, interface, method);
    call.setArguments(arguments);
    return callAsTheDesktop(call);
}

QDBusMessage StatusNotifierTest::callAsTheDesktop(const QDBusMessage &call)
{
    // From a connection of its own, answered by this process's main loop: a blocking call
    // would wait for the very loop it blocks.
    QDBusConnection desktop = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), u"desktop"_s);
    QDBusPendingCall pending = desktop.asyncCall(call);
    QDeadlineTimer deadline(5s);
    while (!pending.isFinished() && !deadline.hasExpired())
        QTest::qWait(10);
    return pending.reply();
}

void StatusNotifierTest::theIconRegistersActivatesAndExportsItsMenu()
{
    DevStore::Account &account = m_service.store().createAccount(u"tray@example.com"_s, u"pw"_s);
    account.verified = true;
    m_fakes.keyring->setValue(u"auth.token"_s, m_service.store().issueToken(account.id));
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.item().first.isEmpty(), 10000);
    PopupWindow *popup = delegate->popupWindow();
    QVERIFY(popup && popup->isVisible());

    // The host's left click: the popup toggles.
    QCOMPARE(callItem(u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {0, 0}).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(!popup->isVisible());
    callItem(u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {0, 0});
    QTRY_VERIFY(popup->isVisible());
    callItem(u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {0, 0});
    QTRY_VERIFY(!popup->isVisible());

    // The menu the host shows on a right click: the two items.
    const QDBusMessage menuPath = callItem(u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                           {u"org.kde.StatusNotifierItem"_s, u"Menu"_s});
    QCOMPARE(menuPath.type(), QDBusMessage::ReplyMessage);
    const QString path = menuPath.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    QVERIFY2(!path.isEmpty() && path != u"/", qPrintable(path));
    QDBusMessage layoutCall = QDBusMessage::createMethodCall(m_watcher.item().first, path, u"com.canonical.dbusmenu"_s,
                                                             u"GetLayout"_s);
    layoutCall.setArguments({0, -1, QStringList()});
    const QDBusMessage layout = callAsTheDesktop(layoutCall);
    QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
    MenuEntry root;
    readEntry(layout.arguments().at(1).value<QDBusArgument>(), root);
    QCOMPARE(titlesOf(root), (QStringList{u"Show Zelmio"_s, u"-"_s, u"Quit Zelmio"_s}));

    // Its first item shows the popup.
    QDBusMessage click = QDBusMessage::createMethodCall(m_watcher.item().first, path, u"com.canonical.dbusmenu"_s, u"Event"_s);
    click.setArguments({root.children.constFirst().id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
    callAsTheDesktop(click);
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
    QCOMPARE(delegate->popupWindow(), popup);

    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
}

// The test's own bus is the session bus from the start: Qt asks it for a tray host once.
int main(int argc, char *argv[])
{
    TestSupport::TestEnvironment environment;
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "dbus-daemon did not start a bus of the test's own\n");
        return 1;
    }
    bus.becomeSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmio"));
    QApplication::setOrganizationDomain(QStringLiteral("zelmio.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    AppServices services{TestSupport::fakeParts({.keyring = true})};
    StatusNotifierTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusnotifier_x11.moc"
