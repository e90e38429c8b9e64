// Start-up of the whole application, signed in: from starting the process to "ready", the
// moment both the first page has been asked for and the live socket is open, measured at the
// dev service in this process. The application runs on the X server of the session (Xvfb) and
// reads its session token from the real keyring; run it as
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- scripts/with-keyring build-rel/bench/bench_startup
//
// ZELMIO_BENCH_RUNS sets the number of launches (default 15).
#include "DevService.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

const QByteArray kFirstStep = QByteArrayLiteral("startApp - Step 1: starting clipboard watcher");

struct Launch
{
    double firstStep = 0; // ms from the process's start to the "startApp - Step 1" line
    double firstPage = 0; // to the first GET /clipboard/items at the service
    double liveSocket = 0; // to the live socket's open connection
    double ready() const { return std::max(firstPage, liveSocket); }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString figures(const QList<double> &values)
{
    return QStringLiteral("median %1 ms, min %2 ms, max %3 ms")
        .arg(median(values), 0, 'f', 1)
        .arg(*std::min_element(values.cbegin(), values.cend()), 0, 'f', 1)
        .arg(*std::max_element(values.cbegin(), values.cend()), 0, 'f', 1);
}

} // namespace

class StartupBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startToReady();

private:
    std::optional<Launch> launchOnce();

    DevService m_service;
    TestSupport::SignedInApp m_app{m_service};
};

void StartupBench::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run, see the top of this file)");
    QVERIFY(m_service.start() != 0);
    QVERIFY2(m_app.signIn(QStringLiteral("bench@example.com")), "needs an unlocked keyring (scripts/with-keyring)");
}

void StartupBench::cleanupTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_app.signOut();
}

std::optional<Launch> StartupBench::launchOnce()
{
    QProcess app;
    Launch launch;
    QElapsedTimer clock;
    const auto sinceStart = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
    QByteArray output;
    connect(&app, &QProcess::readyReadStandardOutput, this, [&] {
        output += app.readAllStandardOutput();
        if (!launch.firstStep && output.contains(kFirstStep))
            launch.firstStep = sinceStart();
    });
    const QMetaObject::Connection opened = connect(&m_service.liveHub(), &DevLiveHub::connectionOpened, this, [&] {
        if (!launch.liveSocket)
            launch.liveSocket = sinceStart();
    });
    // The service records each request as it handles it; a 1 ms probe is finer than the figures.
    m_service.itemRoutes().clearRequests();
    QTimer probe;
    probe.setInterval(1);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (launch.firstPage)
            return;
        for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests()) {
            if (request.method == "GET" && request.path == QLatin1String("/clipboard/items"))
                launch.firstPage = sinceStart();
        }
    });
    probe.start();

    clock.start();
    m_app.start(app);
    const bool ready = QTest::qWaitFor([&] { return launch.firstPage && launch.liveSocket; }, 20000);
    probe.stop();
    disconnect(opened);
    app.terminate();
    app.waitForFinished(10000);
    if (!ready) {
        qWarning().noquote() << "the application did not get ready:" << QString::fromUtf8(output);
        return std::nullopt;
    }
    return launch;
}

void StartupBench::startToReady()
{
    const int runs = qEnvironmentVariableIsSet("ZELMIO_BENCH_RUNS") ? qEnvironmentVariableIntValue("ZELMIO_BENCH_RUNS")
                                                                    : 15;
    QList<double> firstSteps, firstPages, liveSockets, readies;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Launch> launch = launchOnce();
        QVERIFY(launch);
        firstSteps << launch->firstStep;
        firstPages << launch->firstPage;
        liveSockets << launch->liveSocket;
        readies << launch->ready();
    }
    qInfo().noquote() << "launches:" << runs;
    qInfo().noquote() << "start to \"startApp - Step 1\":" << figures(firstSteps);
    qInfo().noquote() << "start to first page requested:" << figures(firstPages);
    qInfo().noquote() << "start to live socket open:" << figures(liveSockets);
    qInfo().noquote() << "start to ready:" << figures(readies);
}

ZELMIO_TEST_MAIN(StartupBench)
#include "bench_startup.moc"
