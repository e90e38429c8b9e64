// The two ways into an account, through the application's own windows against the dev service:
// the browser sign-in finished by a second copy started with the callback address, and the
// password sign-in; then signing out from the settings panel while it runs modally.
#include "app/AppDelegate.h"
#include "app/ZelmioApp.h"
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/HotkeyService.h"
#include "services/SettingsManager.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WidgetFinder.h"
#include "views/components/ModalLoop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace std::chrono_literals;
using TestSupport::await;

namespace {

// Password for every account made here, typed into the login window or posted by
// signInAsTheBrowser.
const QString kPassword = QStringLiteral("correct horse");

// Counts only lines equal to the whole given line.
int countOf(const QStringList &lines, const QString &line)
{
    return int(lines.count(line));
}

// Logged once per start of the app, so its count shows how many times sign-in started it.
const QString kFirstStep = QStringLiteral("⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher");
// Logged by the first copy when a handed-over callback is accepted.
const QString kReceivedCallback = QStringLiteral("⚡️ [OAuth] Received callback with token");

} // namespace

// Drives the real windows of one in-process AppDelegate against the DevService, with a fake
// browser, a fake keyring and a network manager that plays the browser.
class SignInRoadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void browserSignInFinishedBySecondCopy();
    void passwordSignInThenSignOutFromModalSettings();

private:
    std::unique_ptr<AppDelegate> launchSignedOut();
    // Makes a new verified account and returns its email.
    QString createAccount();
    // Does what the browser does with the sign-in address: shows the page, posts the form and
    // stops at the redirect to the app. The callback address, or empty on any other answer.
    QString signInAsTheBrowser(const QUrl &address, const QString &email);
    // Runs a second copy of the application with `arguments`; its exit code and its output.
    std::pair<int, QString> runSecondCopy(const QStringList &arguments);

    DevService m_service;
    TestSupport::DesktopFakes m_fakes;
    // The services of these tests, with the fakes above.
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});
    TestSupport::MemorySecretStore &m_secrets = *m_fakes.keyring;
    // Plays the browser in signInAsTheBrowser; set up in initTestCase not to follow redirects.
    QNetworkAccessManager m_browser;
};

void SignInRoadsTest::initTestCase()
{
    // A start() result of 0 counts as the service not running.
    QVERIFY(m_service.start() != 0);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().config().setWsBaseUrl(m_service.wsBaseUrl());
    m_fakes.accessibility->trusted = true;
    m_browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void SignInRoadsTest::init()
{
    // Each test starts signed out, with the keyring write of that logout finished before anything
    // reads it.
    TestSupport::services().auth().logout();
    await(TestSupport::services().auth().waitForTokenWrites());
}

void SignInRoadsTest::cleanup()
{
    // Stops the shared services the delegate started, so the next test starts from rest.
    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
}

QString SignInRoadsTest::createAccount()
{
    // A random number in the address keeps accounts from different tests and runs apart in the
    // same store.
    const QString email = QStringLiteral("road%1@example.com").arg(QRandomGenerator::global()->generate());
    m_service.store().createAccount(email, kPassword).verified = true;
    return email;
}

std::unique_ptr<AppDelegate> SignInRoadsTest::launchSignedOut()
{
    // The real windows, and the single-instance socket every copy uses (this process has a
    // runtime folder of its own, so only copies started from here reach it).
    auto delegate = std::make_unique<AppDelegate>(*m_services, ZelmioApp::windows(*m_services));
    delegate->setDelays(10ms, 10ms);
    // A failed launch gives nullptr; the callers QVERIFY the result.
    if (!await(delegate->applicationDidFinishLaunching({})))
        return nullptr;
    return delegate;
}

QString SignInRoadsTest::signInAsTheBrowser(const QUrl &address, const QString &email)
{
    // The sign-in page must answer 200 within 10 s, or the result is empty.
    std::unique_ptr<QNetworkReply> page(m_browser.get(QNetworkRequest(address)));
    if (!QTest::qWaitFor([&] { return page->isFinished(); }, 10000)
        || page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("username"), email);
    form.addQueryItem(QStringLiteral("password"), kPassword);
    QNetworkRequest post(address);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The form is posted to the same address; only a 302 within 10 s is accepted, and its Location
    // header is returned as sent.
    std::unique_ptr<QNetworkReply> answer(m_browser.post(post, form.toString(QUrl::FullyEncoded).toUtf8()));
    if (!QTest::qWaitFor([&] { return answer->isFinished(); }, 10000)
        || answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 302)
        return {};
    return QString::fromUtf8(answer->rawHeader("Location"));
}

std::pair<int, QString> SignInRoadsTest::runSecondCopy(const QStringList &arguments)
{
    QProcess second;
    // Keeps this process's runtime folder, so the second copy finds the single-instance socket of
    // the delegate started here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // this runtime folder
    // Offscreen, so the second copy needs no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZELMIO_API_BASE_URL"), m_service.apiBaseUrl());
    environment.insert(QStringLiteral("ZELMIO_WS_URL"), m_service.wsBaseUrl());
    second.setProcessEnvironment(environment);
    // Both channels are merged, so the returned output holds stdout and stderr together.
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + QLatin1String("/src/app/zelmio"), arguments);
    // A timeout or a crash gives -1, with whatever output was read.
    if (!second.waitForFinished(15000) || second.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(second.readAll())};
    return {second.exitCode(), QString::fromUtf8(second.readAll())};
}

void SignInRoadsTest::browserSignInFinishedBySecondCopy()
{
    TestSupport::RecordingUrlOpener &desktop = *m_fakes.browser;
    // Clears earlier records, so the size check below counts only this click.
    desktop.clear();
    // Capture starts before launch, so start-up lines are counted too.
    TestSupport::LogCapture log;
    const auto delegate = launchSignedOut();
    QVERIFY(delegate);
    QWidget *login = delegate->loginWindow();
    QVERIFY(login && login->isVisible());

    QAbstractButton *google = TestSupport::shownButton(login, QStringLiteral("Continue with Google"));
    QVERIFY(google);
    QTest::mouseClick(google, Qt::LeftButton);
    // The click opens exactly one address, the sign-in page, in the fake browser.
    QCOMPARE(desktop.opened().size(), 1);

    const QString callback = signInAsTheBrowser(desktop.opened().constFirst(), createAccount());
    QVERIFY2(callback.startsWith(QLatin1String("zelmio://oauth/callback?token=")), qPrintable(callback));
    // Decoded fully, so it can be compared with the stored token and searched for in the log.
    const QString token = QUrlQuery(QUrl(callback)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);

    // The desktop starts a new copy with the address; it hands it over and leaves.
    const auto [exitCode, output] = runSecondCopy({callback});
    // The copy exits 0 and never runs its own start-up, because it only handed the address to the
    // first copy.
    QCOMPARE(exitCode, 0);
    QVERIFY2(!output.contains(QLatin1String("startApp")), qPrintable(output));

    // The first copy accepts the callback exactly once.
    QTRY_COMPARE(log.lines().count(kReceivedCallback), 1);
    QCOMPARE(TestSupport::services().auth().getToken(), std::optional<QString>(token));
    QTRY_VERIFY(delegate->popupWindow() && delegate->popupWindow()->isVisible());
    QTRY_VERIFY(!delegate->loginWindow());
    QTRY_VERIFY(TestSupport::services().webSocket().isConnected());
    // Sign-in started the app exactly once.
    QCOMPARE(countOf(log.lines(), kFirstStep), 1);
    QVERIFY(TestSupport::services().watcher().isRunning());
    // No captured line may contain the token.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(token), qPrintable(line));

    // The same address again (a reloaded browser tab) changes nothing now that this copy is in.
    log.clear();
    // The copy still exits 0, but the first copy now rejects the address and logs it without its
    // query.
    QCOMPARE(runSecondCopy({callback}).first, 0);
    QTRY_VERIFY(log.contains(QStringLiteral("⚡️ [OAuth] Invalid callback URL: zelmio://oauth/callback")));
    QCOMPARE(countOf(log.lines(), kFirstStep), 0);
}

void SignInRoadsTest::passwordSignInThenSignOutFromModalSettings()
{
    TestSupport::LogCapture log;
    const auto delegate = launchSignedOut();
    QVERIFY(delegate);
    QWidget *login = delegate->loginWindow();
    QVERIFY(login && login->isVisible());
    // Kept to check below that signing out does not change the device id.
    const QString deviceId = TestSupport::services().auth().getDeviceId();

    const QString email = createAccount();
    // Finds each field by its placeholder and types into it with focus, as a person would.
    for (const auto &[placeholder, text] : {std::pair(QStringLiteral("Email"), email),
                                            std::pair(QStringLiteral("Password"), kPassword)}) {
        QLineEdit *edit = TestSupport::shownField(login, placeholder);
        QVERIFY2(edit, qPrintable(placeholder));
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QAbstractButton *signIn = TestSupport::shownButton(login, QStringLiteral("Login"));
    QVERIFY(signIn);
    QTest::mouseClick(signIn, Qt::LeftButton);

    QTRY_VERIFY(delegate->popupWindow() && delegate->popupWindow()->isVisible());
    QTRY_VERIFY(!delegate->loginWindow());
    QTRY_VERIFY(TestSupport::services().webSocket().isConnected());
    QVERIFY(TestSupport::services().auth().getToken());
    QCOMPARE(countOf(log.lines(), kFirstStep), 1);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(kPassword) && !line.contains(*TestSupport::services().auth().getToken()), qPrintable(line));

    // Sign out with the settings panel running its own loop, as a person clicking "Logout" does.
    const qsizetype closesBefore = m_service.liveHub().closeCodes().size();
    bool clickedInsideTheLoop = false;
    Q_EMIT Notifications::shared().showSettingsWindow();
    // Runs 50 ms later, inside the panel's modal loop. It records a flag because a QVERIFY inside
    // the lambda could not end the test.
    QTimer::singleShot(50, this, [&] {
        QWidget *settings = delegate->settingsWindow();
        auto *logout = settings ? settings->findChild<QAbstractButton *>(QStringLiteral("logout")) : nullptr;
        // Depth 1 confirms the click happens inside the panel's own loop.
        clickedInsideTheLoop = logout && ModalLoop::depth() == 1;
        if (logout)
            QTest::mouseClick(logout, Qt::LeftButton);
    });
    QTRY_VERIFY(clickedInsideTheLoop);
    // The loop must end after logout, and the panel must close.
    QTRY_COMPARE(ModalLoop::depth(), 0);
    QTRY_VERIFY(!delegate->settingsWindow());

    // Logout cleared the token in memory, and after the pending write, in the keyring too.
    QVERIFY(!TestSupport::services().auth().getToken());
    await(TestSupport::services().auth().waitForTokenWrites());
    QVERIFY(!m_secrets.value(QStringLiteral("auth.token")));
    QVERIFY(!TestSupport::services().watcher().isRunning());
    QVERIFY(!TestSupport::services().webSocket().isConnected());
    // The service saw one more live connection close.
    QTRY_COMPARE(m_service.liveHub().closeCodes().size(), closesBefore + 1);
    QVERIFY(!delegate->popupWindow());
    QVERIFY(delegate->loginWindow() && delegate->loginWindow()->isVisible());
    // Signing out keeps the device id.
    QCOMPARE(TestSupport::services().auth().getDeviceId(), deviceId);

    log.clear();
    Q_EMIT TestSupport::services().hotkey().hotkeyPressed(); // the hotkey stays: it now brings the sign-in window
    // With no session, the hotkey's showPopup path shows the login window instead of the popup.
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] showPopup - not logged in, showing login window")));
    QVERIFY(!delegate->popupWindow());
}

ZELMIO_TEST_MAIN(SignInRoadsTest)
#include "tst_signinroads.moc"
