// Start-up of the whole application, signed in: from starting the process to "ready", the
// moment both the first page has been asked for and the live socket is open, measured at the
// dev service in this process. The application runs on the X server of the session (Xvfb) and
// reads its session token from the real keyring; run it as
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- scripts/with-keyring build-rel/bench/bench_startup
//
// ZELMIO_BENCH_RUNS sets the number of launches (default 15). ZELMIO_BENCH_COMPARE names another
// build of the application (a copy of an earlier `zelmio`): launches then alternate between the
// two, so both meet the same load, and each gets its own figures. ZELMIO_BENCH_TRAY=1 runs a system
// tray (trayer) on the display first, so the tray icon is embedded and drawn as on a desktop.
//
// Besides wall time, each phase gets the CPU time the application itself spent up to its end
// (all its threads, from /proc/<pid>/task/*/schedstat, read when this process sees the phase
// end): on a machine shared with other builds that figure moves far less than wall time does.
#include "DevService.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// The moments of a launch, in the order they happen; the first four are the app's own log lines.
enum Moment { FirstStep, ConnectStep, PopupStep, PopupShown, FirstPage, LiveSocket, MomentCount };

const std::array<QByteArray, 4> kLines = {
    QByteArrayLiteral("startApp - Step 1: starting clipboard watcher"),
    QByteArrayLiteral("startApp - Step 3: connecting WebSocket"),
    QByteArrayLiteral("startApp - Step 5: showing popup"),
    QByteArrayLiteral("showPopup - done"),
};

const std::array<const char *, MomentCount> kMomentNames = {
    "\"startApp - Step 1\"", "\"Step 3\" (watcher, hotkey)", "\"Step 5\" (socket, update check)",
    "\"showPopup - done\"", "first page requested", "live socket open",
};

// What the application had used by a moment. Wall time includes waiting for a CPU, which on a
// shared machine is most of the spread; the main thread's own CPU time and its wait in the run
// queue tell the two apart, and the page faults count work that this machine makes expensive.
struct Point
{
    double wall = 0; // ms since the process was started
    double cpu = 0; // ms of CPU of all its live threads
    double mainCpu = 0; // ms of CPU of its main thread
    double mainQueued = 0; // ms its main thread waited, runnable, for a CPU
    double faults = 0; // minor page faults of the process
};

struct Launch
{
    std::array<Point, MomentCount> at{};
    Point ready() const
    {
        return at[FirstPage].wall > at[LiveSocket].wall ? at[FirstPage] : at[LiveSocket];
    }
};

// The first two fields of a thread's schedstat: ns on a CPU, ns waiting in the run queue.
std::pair<double, double> schedstatMs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> fields = file.readAll().split(' ');
    return {fields.value(0).toDouble() / 1e6, fields.value(1).toDouble() / 1e6};
}

Point pointOf(qint64 pid, double wall)
{
    Point point;
    point.wall = wall;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        point.cpu += schedstatMs(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat")).first;
    std::tie(point.mainCpu, point.mainQueued) = schedstatMs(QStringLiteral("/proc/%1/schedstat").arg(pid));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        point.faults = fields.value(7).toDouble(); // minflt, the 10th field of the whole line
    }
    return point;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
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
    std::optional<Launch> launchOnce(const QString &program);
    void report(const QString &program, const QList<Launch> &launches);

    DevService m_service;
    TestSupport::SignedInApp m_app{m_service};
    QProcess m_tray;
};

void StartupBench::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run, see the top of this file)");
    QVERIFY(m_service.start() != 0);
    QVERIFY2(m_app.signIn(QStringLiteral("bench@example.com")), "needs an unlocked keyring (scripts/with-keyring)");
    if (qEnvironmentVariableIntValue("ZELMIO_BENCH_TRAY") == 1) {
        m_tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY2(m_tray.waitForStarted(5000), "ZELMIO_BENCH_TRAY needs trayer");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
}

void StartupBench::cleanupTestCase()
{
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.terminate();
        m_tray.waitForFinished(3000);
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_app.signOut();
}

std::optional<Launch> StartupBench::launchOnce(const QString &program)
{
    QProcess app;
    Launch launch;
    QElapsedTimer clock;
    const auto mark = [&](Moment moment) {
        Point &point = launch.at[moment];
        if (!point.wall)
            point = pointOf(app.processId(), double(clock.nsecsElapsed()) / 1e6);
    };
    QByteArray output;
    connect(&app, &QProcess::readyReadStandardOutput, this, [&] {
        output += app.readAllStandardOutput();
        for (int line = 0; line < int(kLines.size()); ++line) {
            if (output.contains(kLines.at(line)))
                mark(Moment(line));
        }
    });
    const QMetaObject::Connection opened = connect(&m_service.liveHub(), &DevLiveHub::connectionOpened, this,
                                                   [&] { mark(LiveSocket); });
    // The service records each request as it handles it; a 1 ms probe is finer than the figures.
    m_service.itemRoutes().clearRequests();
    QTimer probe;
    probe.setInterval(1);
    connect(&probe, &QTimer::timeout, this, [&] {
        for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests()) {
            if (request.method == "GET" && request.path == QLatin1String("/clipboard/items"))
                mark(FirstPage);
        }
    });
    probe.start();

    app.setProcessEnvironment(m_app.environment());
    clock.start();
    app.start(program);
    const bool ready = QTest::qWaitFor([&] { return launch.at[FirstPage].wall && launch.at[LiveSocket].wall; }, 20000);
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
    QStringList programs{TestSupport::SignedInApp::program()};
    if (qEnvironmentVariableIsSet("ZELMIO_BENCH_COMPARE"))
        programs << qEnvironmentVariable("ZELMIO_BENCH_COMPARE");
    const QString loadBefore = loadAverage();
    QList<QList<Launch>> launches(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (qsizetype which = 0; which < programs.size(); ++which) {
            const std::optional<Launch> launch = launchOnce(programs.at(which));
            QVERIFY(launch);
            launches[which] << *launch;
        }
    }
    qInfo().noquote() << "launches:" << runs << "each," << (m_tray.state() == QProcess::Running ? "with" : "without")
                      << "a system tray; load average before:" << loadBefore
                      << "after:" << loadAverage();
    for (qsizetype which = 0; which < programs.size(); ++which)
        report(programs.at(which), launches.at(which));
}

void StartupBench::report(const QString &program, const QList<Launch> &launches)
{
    const auto column = [&launches](auto pick) {
        QList<double> values;
        for (const Launch &launch : launches)
            values << pick(launch);
        return values;
    };
    const auto row = [&column](const QString &name, auto pointOf) {
        const QList<double> walls = column([&](const Launch &l) { return pointOf(l).wall; });
        qInfo().noquote() << QStringLiteral("  %1: wall median %2 (min %3, max %4), CPU %5 (main thread %6, "
                                            "its run-queue wait %7), page faults %8")
                                 .arg(name)
                                 .arg(median(walls), 0, 'f', 1)
                                 .arg(*std::min_element(walls.cbegin(), walls.cend()), 0, 'f', 1)
                                 .arg(*std::max_element(walls.cbegin(), walls.cend()), 0, 'f', 1)
                                 .arg(median(column([&](const Launch &l) { return pointOf(l).cpu; })), 0, 'f', 1)
                                 .arg(median(column([&](const Launch &l) { return pointOf(l).mainCpu; })), 0, 'f', 1)
                                 .arg(median(column([&](const Launch &l) { return pointOf(l).mainQueued; })), 0, 'f', 1)
                                 .arg(median(column([&](const Launch &l) { return pointOf(l).faults; })), 0, 'f', 0);
    };
    qInfo().noquote() << program << "(ms from the start, medians over the launches)";
    for (int moment = 0; moment < MomentCount; ++moment)
        row(QStringLiteral("to ") + QLatin1String(kMomentNames.at(moment)),
            [moment](const Launch &l) { return l.at[moment]; });
    row(QStringLiteral("to ready"), [](const Launch &l) { return l.ready(); });
}

ZELMIO_TEST_MAIN(StartupBench)
#include "bench_startup.moc"
