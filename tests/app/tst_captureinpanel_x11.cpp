// Copies made in another X client while the settings panel runs its modal loop: the signed-in
// application captures every one of them and uploads each to the dev service.
#include "app/AppDelegate.h"
#include "app/ZelmioApp.h"
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/HotkeyService.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/MemorySecretStore.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/XclipCopier.h"
#include "views/components/ModalLoop.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

using namespace std::chrono_literals;

// Drives one in-process AppDelegate against a DevService, with desktop fakes for the browser and
// keyring, while an XclipCopier makes the copies as a separate X client.
class CaptureInPanelX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void copiesWhileSettingsIsOpenAreAllUploaded();

private:
    // Collects the copied text from each recorded POST to /clipboard/items, in request order, by
    // cutting the body from its first "copy " up to the next CRLF. For example, a body part "copy
    // two ab12cd34\r\n" gives "copy two ab12cd34". Requests without the marker add nothing.
    QStringList uploadedTexts();

    DevService m_service;
    TestSupport::DesktopFakes m_fakes;
    // The services of these tests, with the fakes above.
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});
    // Binds to the keyring fake held by m_fakes, so it relies on m_fakes being declared, and so
    // built, before it.
    TestSupport::MemorySecretStore &m_secrets = *m_fakes.keyring;
    TestSupport::XclipCopier m_xclip;
};

void CaptureInPanelX11Test::initTestCase()
{
    // Without xclip the copies cannot come from another X client. On CI this counts as a failure;
    // elsewhere the case is skipped.
    if (!TestSupport::XclipCopier::isAvailable()) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the xcb platform and xclip (run under make test)");
        QSKIP("needs the xcb platform and xclip (run under make test)");
    }
    // A start() result of 0 counts as the service not running.
    QVERIFY(m_service.start() != 0);
    // The shared config must point at the dev service before any delegate is built, or the app
    // would talk to another host.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().config().setWsBaseUrl(m_service.wsBaseUrl());
    m_fakes.accessibility->trusted = true;
}

void CaptureInPanelX11Test::cleanupTestCase()
{
    // The delegate's launch started these shared services; they outlive the test function, so they
    // are stopped here.
    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
}

QStringList CaptureInPanelX11Test::uploadedTexts()
{
    QStringList texts;
    for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests()) {
        if (request.method != "POST" || request.path != QLatin1String("/clipboard/items"))
            continue;
        const qsizetype marker = request.body.indexOf("copy ");
        if (marker >= 0)
            texts << QString::fromUtf8(request.body.mid(marker, request.body.indexOf("\r\n", marker) - marker));
    }
    return texts;
}

void CaptureInPanelX11Test::copiesWhileSettingsIsOpenAreAllUploaded()
{
    DevStore &store = m_service.store();
    // The account is marked verified, and its token is stored in the keyring fake before launch,
    // so the delegate starts signed in and shows the popup instead of the login window.
    DevStore::Account &account = store.createAccount(QStringLiteral("panel@example.com"), QStringLiteral("pw"));
    account.verified = true;
    m_secrets.setValue(QStringLiteral("auth.token"), store.issueToken(account.id));

    AppDelegate delegate(*m_services, ZelmioApp::windows(*m_services));
    // Short delays keep the launch steps quick under test.
    delegate.setDelays(10ms, 10ms);
    QVERIFY(TestSupport::await(delegate.applicationDidFinishLaunching({})));
    QTRY_VERIFY(delegate.popupWindow() && delegate.popupWindow()->isVisible());
    // The watcher must already run before the panel opens, or no copy could be captured.
    QVERIFY(TestSupport::services().watcher().isRunning());
    // The spy is created before any copy, so every uploadCompleted from this run is counted.
    QSignalSpy completed(&Notifications::shared(), &Notifications::uploadCompleted);

    // Eight characters of a fresh UUID make this run's texts different from anything already on
    // the clipboard or stored by an earlier run.
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    const QStringList copies{QStringLiteral("copy one ") + run, QStringLiteral("copy two ") + run,
                             QStringLiteral("copy three ") + run};
    // The lambda records its outcome in these flags because a QVERIFY inside a lambda only returns
    // from the lambda and cannot end the test. They are checked after the loop has ended.
    bool copiedInsideTheLoop = false;
    bool allUploadedInsideTheLoop = false;
    bool watchDone = false;
    QSignalSpy changed(&Notifications::shared(), &Notifications::clipboardChanged);
    Q_EMIT Notifications::shared().showSettingsWindow();
    // The panel opens on a later turn; the watch below fires inside its loop.
    QTimer panelWatch;
    // Polls every 20 ms until the panel's loop is running.
    panelWatch.setInterval(20);
    connect(&panelWatch, &QTimer::timeout, this, [&] {
        // Depth 1 means the panel's modal loop is the only one running, so the work below happens
        // inside it.
        if (ModalLoop::depth() != 1 || !delegate.settingsWindow())
            return;
        // Stops at once: the qWaitFor calls below process events, and a timer still running would
        // enter this lambda again.
        panelWatch.stop();
        QWidget *settings = delegate.settingsWindow();
        // The logout button shows the panel is in its signed-in state; without it no copy is made.
        copiedInsideTheLoop = settings->findChild<QAbstractButton *>(QStringLiteral("logout")) != nullptr;
        TestSupport::saveScreenshot(settings, QStringLiteral("capture_settings_open_while_copying"));
        for (const QString &copy : copies) {
            // One copy at a time, as a person makes them: each is captured before the next.
            const qsizetype before = changed.size();
            // The && chain stops at the first failure, so later copies are skipped. Otherwise each
            // copy waits up to 10 s for clipboardChanged to grow past its count from before.
            copiedInsideTheLoop = copiedInsideTheLoop && m_xclip.copy(copy.toUtf8())
                                  && QTest::qWaitFor([&] { return changed.size() > before; }, 10000);
        }
        // Waits up to 20 s for all three uploads and then checks that the panel's loop is still
        // the one running, so the uploads finished inside it.
        allUploadedInsideTheLoop = QTest::qWaitFor([&] { return completed.size() >= copies.size(); }, 20000)
                                   && ModalLoop::depth() == 1;
        // Ends the panel's loop; the settings window then closes, as checked below.
        ModalLoop::stop();
        watchDone = true;
    });
    panelWatch.start();
    // Bounds the whole watch, from the panel opening to the loop ending.
    QTRY_VERIFY_WITH_TIMEOUT(watchDone, 40000);
    QTRY_VERIFY(!delegate.settingsWindow());
    QVERIFY(copiedInsideTheLoop);
    QVERIFY(allUploadedInsideTheLoop);

    QStringList captured;
    // Each clipboardChanged carries a ClipboardEntry; an entry with no content adds an empty
    // string and breaks the order check below.
    for (const QList<QVariant> &arguments : changed)
        captured << arguments.at(0).value<ClipboardEntry>().content.value_or(QString());
    QCOMPARE(captured, copies);
    QCOMPARE(uploadedTexts(), copies);
    // One stored item per copy means none was uploaded twice or lost.
    QCOMPARE(m_service.itemRoutes().itemCount(account.id), copies.size());
    QCOMPARE(completed.size(), copies.size());
    // An empty draft list means no upload was kept back as a failure.
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
}

ZELMIO_TEST_MAIN(CaptureInPanelX11Test)
#include "tst_captureinpanel_x11.moc"
