// A fault soak of the capture road: 1,000 copies made in another X client go through the real
// clipboard watcher, capture upload, drafts store and live socket, against the dev service
// (on its own thread) answering a share of the uploads with 500, dropping the connection of
// another share, and dropping the live socket every few seconds. Every copy must end either
// uploaded or kept as a draft; the socket must never be open twice. Not part of make test:
//   xvfb-run -a build-bench/bench/soak_faults
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/WebSocketService.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kCopies = 1000;
constexpr int kImageEvery = 10;                // every tenth copy is a picture
constexpr double kServerErrorShare = 0.15;
constexpr double kDroppedShare = 0.10;
constexpr int kLiveDropMs = 3000;
constexpr int kPollMs = 40;                    // faster than the app's 500 ms: the soak is about faults
constexpr qint64 kRunLimitMs = 15 * 60 * 1000; // the whole loop, whatever happens
constexpr int kStepLimitMs = 10000;            // one copy: owned by the peer, then captured

// The service and everything that touches it live on this thread, so the client's main
// thread carries only the client's own work.
class ServiceThread
{
public:
    ServiceThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        run([this] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `work` on the service thread and waits for it.
    template <typename Work>
    void run(Work work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }
    DevService &service() { return *m_service; }
    void create()
    {
        run([this] { m_service = std::make_unique<DevService>(); });
    }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<DevService> m_service;
};

} // namespace

class FaultSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thousandCopiesUnderFaults();
};

void FaultSoak::thousandCopiesUnderFaults()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (xvfb-run)");

    ServiceThread serviceThread;
    serviceThread.create();
    QString apiBase, wsBase, token;
    qint64 accountId = 0;
    serviceThread.run([&] {
        DevService &service = serviceThread.service();
        service.start();
        DevStore::Account &account = service.store().createAccount(QStringLiteral("soak@example.com"), QStringLiteral("pw"));
        account.verified = true;
        accountId = account.id;
        token = service.store().issueToken(account.id);
        apiBase = service.apiBaseUrl();
        wsBase = service.wsBaseUrl();
        service.itemRoutes().setUploadFaults({kServerErrorShare, kDroppedShare, 20251216});
        service.liveHub().dropConnectionsEvery(kLiveDropMs);
    });
    QVERIFY(!apiBase.isEmpty());

    TestSupport::services().config().setApiBaseUrl(apiBase);
    TestSupport::services().config().setWsBaseUrl(wsBase);
    TestSupport::services().api().setTokenProvider([token] { return std::optional<QString>(token); });
    TestSupport::services().drafts().clearAllDrafts();

    QSet<QString> captured, uploaded, failed;
    connect(&Notifications::shared(), &Notifications::clipboardChanged, this,
            [&](const ClipboardEntry &entry) { captured.insert(entry.id); });
    connect(&Notifications::shared(), &Notifications::uploadCompleted, this,
            [&](const QString &localId) { uploaded.insert(localId); });
    connect(&Notifications::shared(), &Notifications::uploadFailed, this,
            [&](const QString &localId) { failed.insert(localId); });

    // The main thread's longest stall, seen by a 1 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    connect(&probe, &QTimer::timeout, this, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
    });

    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    peer.setProcessEnvironment(environment);
    peer.start(QCoreApplication::applicationDirPath() + QLatin1String("/clipboard_peer"));
    QVERIFY(peer.waitForStarted(10000));

    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.setPollInterval(kPollMs);
    watcher.start();
    TestSupport::services().webSocket().connect(token, TestSupport::services().auth().getDeviceId());
    sinceTick.start();
    probe.start(1);

    QElapsedTimer run;
    run.start();
    int made = 0;
    int answered = 0;
    connect(&peer, &QProcess::readyReadStandardOutput, this,
            [&] { answered += int(peer.readAllStandardOutput().count('\n')); });
    for (int i = 0; i < kCopies && run.elapsed() < kRunLimitMs; ++i) {
        const qsizetype before = captured.size();
        const QByteArray command = i % kImageEvery == kImageEvery - 1
                                       ? QByteArray("i " + QByteArray::number(i) + "\n")
                                       : QByteArray("t soak copy " + QByteArray::number(i) + " under faults\n");
        peer.write(command);
        ++made;
        // Each copy waits for its capture: copies closer together than one poll period are
        // one change to the watcher, as they would be to a person's clipboard history.
        if (!QTest::qWaitFor([&] { return answered >= made && captured.size() > before; }, kStepLimitMs))
            qWarning("copy %d not captured within %d ms", i, kStepLimitMs);
        if (i % 100 == 99)
            qInfo("%d copies, %lld s", i + 1, run.elapsed() / 1000);
    }
    // Every upload still under way reports its outcome.
    if (!QTest::qWaitFor([&] { return uploaded.size() + failed.size() >= captured.size(); }, 60000))
        qWarning("some uploads still under way after 60 s");
    watcher.stop();
    probe.stop();

    int peakSockets = 0, liveConnections = 0;
    qsizetype stored = 0;
    serviceThread.run([&] {
        DevService &service = serviceThread.service();
        service.liveHub().dropConnectionsEvery(0);
        peakSockets = service.liveHub().peakOpenConnections();
        liveConnections = service.liveHub().connectionsSeen();
        stored = service.itemRoutes().itemCount(accountId);
    });
    TestSupport::services().webSocket().disconnect();
    peer.write("q\n");
    peer.waitForFinished(5000);

    QSet<QString> drafts;
    for (const ClipboardEntry &draft : TestSupport::services().drafts().loadDrafts())
        drafts.insert(draft.id);
    QSet<QString> accounted = uploaded;
    accounted.unite(drafts);
    const qsizetype lostAfterCapture = (captured - accounted).size();
    const qsizetype notCaptured = made - captured.size();
    const qsizetype failedWithoutDraft = (failed - drafts).size();

    qInfo("copies made %d, captured %lld, uploaded %lld (service holds %lld), kept as drafts %lld, "
          "lost %lld (not captured %lld, captured but neither uploaded nor a draft %lld; failures without a draft %lld)",
          made, qint64(captured.size()), qint64(uploaded.size()), qint64(stored), qint64(drafts.size()),
          qint64(notCaptured + lostAfterCapture), qint64(notCaptured), qint64(lostAfterCapture),
          qint64(failedWithoutDraft));
    qInfo("live socket: %d connections over the run, at most %d open at once; main thread's longest stall %lld ms; "
          "run %lld s",
          liveConnections, peakSockets, longestStall, run.elapsed() / 1000);

    QCOMPARE(notCaptured + lostAfterCapture, qsizetype(0));
    QCOMPARE(failedWithoutDraft, qsizetype(0));
    QCOMPARE(peakSockets, 1);
}

ZELMIO_TEST_MAIN(FaultSoak)
#include "soak_faults.moc"
