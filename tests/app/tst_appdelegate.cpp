/*
 * Tests of the application delegate against a local DevService that is started once and shared by
 * every test, with fake desktop services and an in-memory keyring. makeDelegate builds each
 * delegate with window factories that return plain labels and keep the callbacks the delegate
 * hands them (sign-in success, logout, search selection), so a test can fire those callbacks
 * itself. A session is planted by writing a freshly issued token under "auth.token" in the keyring
 * before launch. init signs out and resets counters, and cleanup stops the watcher, socket and
 * hotkey that a signed-in launch starts. Captured logs check which startApp steps ran and in what
 * order.
 */
#include "app/AppDelegate.h"
#include "app/SingleInstanceManager.h"
#include "app/StatusItem.h"
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "platform/Pasteboard.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/HotkeyService.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/ClipboardRead.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/ModalLoop.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace std::chrono_literals;
using TestSupport::await;

namespace {

// Keeps only the delegate's startApp log lines, cut to the text after "startApp - ". For example,
// "⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher" becomes "Step 1: starting
// clipboard watcher".
QStringList startAppLines(const QStringList &lines)
{
    QStringList steps;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("[AppDelegate] startApp")))
            steps << line.section(QLatin1String("startApp - "), 1);
    }
    return steps;
}

} // namespace

class AppDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void launchWithoutTokenShowsSignIn();
    void launchWithTokenRunsTheSixSteps();
    void passwordSignInStartsOnceAndClosesTheWindow();
    void browserCallbackOnlyWhenPendingAndSignedOut();
    void signOutFromTheModalSettingsPanel();
    void searchSelectionCopiesAndHides();
    void copyWithHideAfterPasteOffKeepsThePopup();
    void trayClicksAndShowItemReachTheDelegate();
    void showRequestsWaitForTheKeyringsAnswer_data();
    void showRequestsWaitForTheKeyringsAnswer();
    void quitStopsEverything();
    void theWaitsOfARealRun();

private:
    std::unique_ptr<AppDelegate> makeDelegate();
    QString signedInToken();

    // Started in initTestCase. Its store keeps accounts across tests, which is why signedInToken
    // makes a new address each time.
    DevService m_service;
    TestSupport::DesktopFakes m_fakes;
    // The services of these tests, with the fakes above.
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});
    // The keyring fake inside m_fakes. setReadsHeld(true) keeps its reads unanswered until
    // released, and calls() records each request it gets.
    TestSupport::MemorySecretStore &m_secrets = *m_fakes.keyring;
    // These three are set only when the delegate calls the matching factory in makeDelegate. A
    // test calls one only after the window that sets it has been made.
    std::function<void()> m_loginSuccess;
    std::function<void()> m_logout;
    std::function<void(const ClipboardEntry &)> m_select;
    // Both counters are reset in init and bumped by the factories in makeDelegate.
    int m_updateChecks = 0;
    int m_loginWindowsMade = 0;
    // A random name per delegate keeps the single-instance sockets of different tests apart. It
    // also lets showRequestsWaitForTheKeyringsAnswer reach the running delegate from a second
    // SingleInstanceManager.
    QString m_socketName;
};

void AppDelegateTest::initTestCase()
{
    // The check needs start to return nonzero. The config must point at the service before any
    // delegate or socket reads it.
    QVERIFY(m_service.start() != 0);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().config().setWsBaseUrl(m_service.wsBaseUrl());
    m_fakes.accessibility->trusted = true;
}

void AppDelegateTest::init()
{
    // Each test starts signed out, whatever the last one left behind. Awaiting the token writes
    // stops a deletion from the logout from landing after a test has stored its own token.
    TestSupport::services().auth().logout();
    await(TestSupport::services().auth().waitForTokenWrites());
    m_updateChecks = 0;
    m_loginWindowsMade = 0;
    // Released here too, so a data row that failed while reads were held does not stall the next
    // test.
    m_secrets.setReadsHeld(false);
}

void AppDelegateTest::cleanup()
{
    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
}

QString AppDelegateTest::signedInToken()
{
    DevStore &store = m_service.store();
    // A random address gives each call its own account in the shared store.
    const QString email = QStringLiteral("user%1@example.com").arg(QRandomGenerator::global()->generate());
    DevStore::Account &account = store.createAccount(email, QStringLiteral("pw"));
    // The account is marked verified before the token is issued for it.
    account.verified = true;
    return store.issueToken(account.id);
}

std::unique_ptr<AppDelegate> AppDelegateTest::makeDelegate()
{
    AppWindows windows;
    // Each factory records the callback it is given. The login one also counts how many sign-in
    // windows the delegate asks for.
    windows.makeLoginWindow = [this](std::function<void()> onLoginSuccess) {
        m_loginSuccess = onLoginSuccess;
        ++m_loginWindowsMade;
        return new QLabel(QStringLiteral("sign in"));
    };
    windows.makeSettingsContent = [this](std::function<void()> onLogout) {
        m_logout = onLogout;
        return new QLabel(QStringLiteral("settings"));
    };
    windows.makeSearchContent = [this](std::function<void(const ClipboardEntry &)> onSelect) {
        m_select = onSelect;
        return new QLabel(QStringLiteral("search"));
    };
    windows.makePopupContent = [](std::function<void()>) { return new QLabel(QStringLiteral("history")); };
    // Counts update checks instead of running them; launchWithTokenRunsTheSixSteps expects exactly
    // one.
    windows.startUpdateCheck = [this] { ++m_updateChecks; };
    auto delegate = std::make_unique<AppDelegate>(*m_services, windows);
    // Both waits are cut to 10 ms, down from the 1000 ms and 500 ms confirmed in
    // theWaitsOfARealRun, so the later startApp steps and the sign-in window's closing happen
    // within QTRY timeouts.
    delegate->setDelays(10ms, 10ms);
    m_socketName = QStringLiteral("appdelegate-test-%1.socket").arg(QRandomGenerator::global()->generate());
    delegate->setSingleInstanceName(m_socketName);
    return delegate;
}

void AppDelegateTest::launchWithoutTokenShowsSignIn()
{
    // Created before the delegate so the capture holds every line logged from launch on.
    TestSupport::LogCapture log;
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QVERIFY(delegate->loginWindow() && delegate->loginWindow()->isVisible());
    QVERIFY(!delegate->popupWindow());
    QVERIFY(!TestSupport::services().watcher().isRunning());
    // Without a token no startApp step may run at all.
    QVERIFY(startAppLines(log.lines()).isEmpty());

    delegate->togglePopup(); // signed out: the sign-in window, never the popup
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] showPopup - not logged in, showing login window")));
    QVERIFY(!delegate->popupWindow());
}

void AppDelegateTest::launchWithTokenRunsTheSixSteps()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    // The hotkey compared below is the one the delegate registers when there is no settings file.
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    TestSupport::LogCapture log;
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));

    // Nine lines: steps 1 to 6, the "completed" line, then steps 7 and 8. The last two run only
    // after the shortened accessibility delay, so QTRY waits for the count before the exact list
    // is compared.
    QTRY_COMPARE(startAppLines(log.lines()).size(), 9);
    QCOMPARE(startAppLines(log.lines()),
             (QStringList{QStringLiteral("Step 1: starting clipboard watcher"), QStringLiteral("Step 2: registering hotkey"),
                          QStringLiteral("Step 3: connecting WebSocket"), QStringLiteral("Step 4: checking for updates"),
                          QStringLiteral("Step 5: showing popup"), QStringLiteral("Step 6: scheduling accessibility check"),
                          QStringLiteral("completed (accessibility check scheduled)"),
                          QStringLiteral("Step 7: checking accessibility permission"),
                          QStringLiteral("Step 8: accessibility check done")}));
    QVERIFY(TestSupport::services().watcher().isRunning());
    QCOMPARE(TestSupport::services().hotkey().currentHotkey(), QStringLiteral("Command + Shift + V"));
    QCOMPARE(m_updateChecks, 1);
    QVERIFY(delegate->popupWindow() && delegate->popupWindow()->isVisible());
    // The socket connects in the background, so this is polled rather than checked once.
    QTRY_VERIFY(TestSupport::services().webSocket().isConnected());
    QVERIFY(!delegate->loginWindow());

    // the hotkey toggles the same panel
    Q_EMIT TestSupport::services().hotkey().hotkeyPressed();
    QVERIFY(!delegate->popupWindow()->isVisible());
    Q_EMIT TestSupport::services().hotkey().hotkeyPressed();
    QVERIFY(delegate->popupWindow()->isVisible());
}

void AppDelegateTest::passwordSignInStartsOnceAndClosesTheWindow()
{
    TestSupport::LogCapture log;
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QVERIFY(delegate->loginWindow());

    // The token is stored before the callback fires, as the comment says the sign-in view model
    // does.
    TestSupport::services().auth().saveToken(signedInToken()); // as the sign-in view model's success does
    m_loginSuccess();
    m_loginSuccess(); // a second success (e.g. a browser sign-in too) starts nothing twice
    // Waits for the callback's last step, then for the sign-in window to close after
    // loginWindowCloseDelay.
    QTRY_VERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] Login success callback - Step 5: done")));
    QTRY_VERIFY(!delegate->loginWindow());
    // Exactly one Step 1 line proves that the second success did not start the app again.
    QCOMPARE(log.lines().count(QStringLiteral("⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher")), 1);
    QVERIFY(delegate->popupWindow()->isVisible());
}

void AppDelegateTest::browserCallbackOnlyWhenPendingAndSignedOut()
{
    TestSupport::RecordingUrlOpener &browser = *m_fakes.browser;
    browser.clear();
    TestSupport::LogCapture log;
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    const QString token = signedInToken();
    const QString callback = QStringLiteral("zelmio://oauth/callback?token=") + token;

    delegate->handleURL(callback); // no browser sign-in was started by this copy
    // The logged URL stops before the query, so the token itself never reaches the log.
    QVERIFY(log.contains(QStringLiteral("⚡️ [OAuth] Invalid callback URL: zelmio://oauth/callback")));
    QVERIFY(!TestSupport::services().auth().getToken());

    TestSupport::services().auth().startGoogleOAuth();
    // Opening the browser marks a browser sign-in as pending, and only then is the same callback
    // accepted.
    QCOMPARE(browser.opened().size(), 1);
    QSignalSpy completed(&Notifications::shared(), &Notifications::oauthLoginCompleted);
    delegate->handleURL(callback);
    QVERIFY(log.contains(QStringLiteral("⚡️ [OAuth] Received callback with token")));
    QCOMPARE(TestSupport::services().auth().getToken(), std::optional<QString>(token));
    // Exactly one completion signal is emitted for the accepted callback.
    QCOMPARE(completed.size(), 1);
    QTRY_VERIFY(delegate->popupWindow() && delegate->popupWindow()->isVisible());
    QVERIFY(!delegate->loginWindow());

    log.clear();
    delegate->handleURL(QStringLiteral("zelmio://oauth/callback?token=another")); // signed in now
    QVERIFY(log.contains(QStringLiteral("⚡️ [OAuth] Invalid callback URL: zelmio://oauth/callback")));
    QCOMPARE(TestSupport::services().auth().getToken(), std::optional<QString>(token));
    // Neither token may appear in any log line captured since the log was cleared.
    for (const QString &line : log.lines())
        QVERIFY(!line.contains(token) && !line.contains(QLatin1String("another")));
}

void AppDelegateTest::signOutFromTheModalSettingsPanel()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QTRY_VERIFY(TestSupport::services().webSocket().isConnected());
    const QString deviceId = TestSupport::services().auth().getDeviceId();
    // A first-page cache is written here so the test can check that signing out deletes it.
    QFile cache(SupportFolder::file(QStringLiteral("first_page_cache.json")));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write("[]");
    cache.close();
    delegate->showSearch();

    bool signedOutInsideTheLoop = false;
    Q_EMIT Notifications::shared().showSettingsWindow();
    // This runs 50 ms after the settings request, from inside the panel's own modal loop. Depth 1
    // with the panel still open shows that the logout callback fires while that loop is running.
    QTimer::singleShot(50, [&] {
        signedOutInsideTheLoop = ModalLoop::depth() == 1 && delegate->settingsWindow();
        m_logout();
    });
    QTRY_VERIFY(signedOutInsideTheLoop);
    // The loop has to unwind fully and close the panel before the teardown below is checked.
    QTRY_COMPARE(ModalLoop::depth(), 0);
    QVERIFY(!delegate->settingsWindow());
    QVERIFY(!TestSupport::services().auth().getToken());
    QVERIFY(!TestSupport::services().watcher().isRunning());
    QVERIFY(!TestSupport::services().webSocket().isConnected());
    QVERIFY(!delegate->popupWindow());
    QVERIFY(!delegate->searchWindow());
    QVERIFY(!QFile::exists(cache.fileName()));
    QVERIFY(delegate->loginWindow() && delegate->loginWindow()->isVisible());
    // Signing out keeps the device id that was issued before it.
    QCOMPARE(TestSupport::services().auth().getDeviceId(), deviceId);

    TestSupport::LogCapture log;
    Q_EMIT TestSupport::services().hotkey().hotkeyPressed(); // still registered: opens the sign-in window
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] showPopup - not logged in, showing login window")));
}

void AppDelegateTest::searchSelectionCopiesAndHides()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    delegate->showSearch();
    QVERIFY(delegate->searchWindow()->isVisible());
    // Kept to check that a second showSearch returns this same panel instead of building a new
    // one.
    KeyablePanel *first = delegate->searchWindow();
    delegate->showSearch();
    QCOMPARE(delegate->searchWindow(), first); // reused while it exists

    ClipboardEntry entry;
    entry.id = QStringLiteral("9");
    entry.contentType = QStringLiteral("text");
    entry.content = QStringLiteral("chosen result");
    // Selecting a result copies its text, closes the search panel and hides the popup.
    m_select(entry);
    QVERIFY(!delegate->searchWindow());
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("chosen result")));
    QVERIFY(!delegate->popupWindow()->isVisible()); // hideAfterPaste defaults to on

    // an image whose display data cannot be decoded leaves the clipboard alone
    ClipboardEntry image;
    image.id = QStringLiteral("10");
    image.contentType = QStringLiteral("image");
    // This path string is not decodable display data, so the clipboard still holds the earlier
    // text afterwards.
    image.displayImageData = QStringLiteral("/home/someone/picture.png");
    delegate->copyToClipboard(image);
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("chosen result")));
}

void AppDelegateTest::copyWithHideAfterPasteOffKeepsThePopup()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    // Written before launch, so the delegate starts with hideAfterPaste off.
    TestSupport::services().settings().update([](AppSettings &settings) { settings.hideAfterPaste = false; });
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QVERIFY(delegate->popupWindow()->isVisible());
    // The position is saved to check that copying neither hides nor moves the popup.
    const QPoint where = delegate->popupWindow()->pos();

    ClipboardEntry entry;
    entry.id = QStringLiteral("11");
    entry.contentType = QStringLiteral("text");
    entry.content = QStringLiteral("kept in view");
    delegate->copyToClipboard(entry);
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("kept in view")));
    QVERIFY(delegate->popupWindow()->isVisible());
    QCOMPARE(delegate->popupWindow()->pos(), where);
    // Removing the file puts later tests back on default settings. The check also confirms that
    // update wrote the file.
    QVERIFY(QFile::remove(TestSupport::services().settings().settingsFilePath()));
}

void AppDelegateTest::trayClicksAndShowItemReachTheDelegate()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    StatusItem *tray = delegate->statusItem();
    QVERIFY(tray);
    PopupWindow *popup = delegate->popupWindow();
    QVERIFY(popup->isVisible());

    // Trigger toggles the popup, while Context only opens the menu. The menu's first action, "Show
    // Zelmio", only ever shows it.
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::Trigger); // a left click
    QVERIFY(!popup->isVisible());
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::Context); // a right click only opens the menu
    QVERIFY(!popup->isVisible());
    QAction *show = tray->menu()->actions().constFirst();
    QCOMPARE(show->text(), QStringLiteral("Show Zelmio"));
    show->trigger();
    QVERIFY(popup->isVisible());
    show->trigger(); // shows, never toggles
    QVERIFY(popup->isVisible());
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!popup->isVisible());
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(popup->isVisible());
    QCOMPARE(delegate->popupWindow(), popup); // the same panel throughout
}

void AppDelegateTest::showRequestsWaitForTheKeyringsAnswer_data()
{
    QTest::addColumn<bool>("signedIn");
    // Each row says which window the requests made during the keyring read should end up showing,
    // given whether a session is stored.
    QTest::newRow("a stored session: the popup, never the sign-in window") << true;
    QTest::newRow("no session: the sign-in window, once") << false;
}

// A tray click and a second copy's request while the keyring is still being read wait for its
// answer, then show what it decides: the popup, or the sign-in window.
void AppDelegateTest::showRequestsWaitForTheKeyringsAnswer()
{
    QFETCH(bool, signedIn);
    if (signedIn)
        m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    // With reads held, launch suspends at the token read. The QTRY below waits until that read has
    // been requested.
    m_secrets.setReadsHeld(true);
    const auto delegate = makeDelegate();
    QCoro::Task<bool> launch = delegate->applicationDidFinishLaunching({});
    QTRY_VERIFY(m_secrets.calls().contains(QStringLiteral("read auth.token")));

    Q_EMIT delegate->statusItem()->trayIcon()->activated(QSystemTrayIcon::Trigger);
    SingleInstanceManager secondCopy(m_socketName);
    // Returns false because a copy is already running, which hands the activation to it.
    QVERIFY(!secondCopy.ensureSingleInstance({})); // hands its activation to the running copy
    QTest::qWait(100); // the second copy's message arrives within this
    // Neither request may show anything while the keyring has not answered: no popup and no
    // sign-in window.
    QVERIFY(!delegate->popupWindow());
    QCOMPARE(m_loginWindowsMade, 0);

    m_secrets.setReadsHeld(false);
    // Releasing reads lets launch finish. The queued requests then show the popup, or exactly one
    // sign-in window however many requests came in.
    QVERIFY(await(std::move(launch)));
    QTRY_COMPARE(bool(delegate->popupWindow() && delegate->popupWindow()->isVisible()), signedIn);
    QCOMPARE(m_loginWindowsMade, signedIn ? 0 : 1);
    QCOMPARE(bool(delegate->loginWindow()), !signedIn);

    // Once it is decided, a second copy's request shows the same window again at once.
    QWidget *shown = signedIn ? static_cast<QWidget *>(delegate->popupWindow()) : delegate->loginWindow();
    shown->hide();
    SingleInstanceManager thirdCopy(m_socketName);
    // After launch has decided, a further activation shows the hidden window again without making
    // a new sign-in window.
    QVERIFY(!thirdCopy.ensureSingleInstance({}));
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(m_loginWindowsMade, signedIn ? 0 : 1);
}

void AppDelegateTest::quitStopsEverything()
{
    m_secrets.setValue(QStringLiteral("auth.token"), signedInToken());
    const auto delegate = makeDelegate();
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    QTRY_VERIFY(TestSupport::services().webSocket().isConnected());
    // Closes from earlier tests are already on the hub, so only the count added by terminating is
    // compared.
    const qsizetype closesBefore = m_service.liveHub().closeCodes().size();
    delegate->applicationWillTerminate();
    QVERIFY(!TestSupport::services().watcher().isRunning());
    QVERIFY(!TestSupport::services().webSocket().isConnected());
    QTRY_COMPARE(m_service.liveHub().closeCodes().size(), closesBefore + 1);
    // 1001 is the WebSocket close code for "going away".
    QCOMPARE(m_service.liveHub().closeCodes().constLast(), 1001);
}

// Every other test shortens these; a real run keeps the written ones.
void AppDelegateTest::theWaitsOfARealRun()
{
    // Empty window factories are enough here, because only the delay values are read.
    const AppDelegate delegate(*m_services, AppWindows{});
    QCOMPARE(delegate.accessibilityCheckDelay(), 1000ms);
    QCOMPARE(delegate.loginWindowCloseDelay(), 500ms);
    const WebSocketService socket(TestSupport::services().config());
    QCOMPARE(socket.heartbeatInterval(), 30s);
    QCOMPARE(socket.pongTimeout(), 10s);
    QCOMPARE(socket.reconnectDelay(), 5s);
    QCOMPARE(socket.manualReconnectDelay(), 1000ms);
}

ZELMIO_TEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
