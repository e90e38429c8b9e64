// The real application, signed in, hidden and idle on the X server: how often its main thread
// wakes and how much CPU it takes over 60 s, and how long a copy made in another X client takes
// to reach the service as an upload request. Whole-process: run under
//   xvfb-run -a dbus-run-session -- scripts/with-keyring build-bench/bench/bench_idle
#include "DevService.h"
#include "platform/XTestClient.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIdleSeconds = 60;
constexpr int kSampleMs = 100;
constexpr int kCopies = 10;

struct ThreadCounters {
    qint64 wakeUps = 0; // voluntary context switches: each is one sleep, then one wake-up
    qint64 ticks = 0;   // user + system clock ticks
};

// The counters of a process's main thread (its task id is the process id).
ThreadCounters countersOf(qint64 pid)
{
    ThreadCounters counters;
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    QFile status(task + QLatin1String("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                counters.wakeUps = line.mid(24).trimmed().toLongLong();
        }
    }
    QFile stat(task + QLatin1String("stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            counters.ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong(); // utime, stime
    }
    return counters;
}

int visibleWindowsOf(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    if (!search.waitForFinished(5000))
        return -1;
    return int(QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

} // namespace

class IdleBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void idleWakeUpsAndTicks();
    void idleAfterAShow();
    void copyToUploadRequestOnTheWire();

private:
    void countIdleWakeUps(const QString &state);

    DevService m_service;
    TestSupport::SignedInApp m_signedIn{m_service};
    QProcess m_app;
    QString m_output;
    QProcess m_peer;
};

void IdleBench::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (xvfb-run) and the keyring (scripts/with-keyring)");
    QVERIFY(m_service.start() != 0);
    QVERIFY2(m_signedIn.signIn(QStringLiteral("idle@example.com")), "the keyring must take the session token");

    m_app.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_app, &QProcess::readyRead, this, [this] { m_output += QString::fromUtf8(m_app.readAll()); });
    m_signedIn.start(m_app);
    QVERIFY(m_app.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_service.liveHub().openConnections() == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_output.contains(QLatin1String("startApp - Step 8")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsOf(m_app.processId()) > 0, 10000);

    // Hidden, as it sits most of the day: the hotkey toggles the popup away.
    XTestClient keyboard;
    QVERIFY(keyboard.isOpen());
    keyboard.type({QStringLiteral("Super_L"), QStringLiteral("Shift_L"), QStringLiteral("v")});
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsOf(m_app.processId()), 0, 10000);

    m_peer.setProcessEnvironment(m_signedIn.environment());
    m_peer.start(QCoreApplication::applicationDirPath() + QLatin1String("/clipboard_peer"));
    QVERIFY(m_peer.waitForStarted(10000));
}

void IdleBench::cleanupTestCase()
{
    if (m_peer.state() != QProcess::NotRunning) {
        m_peer.write("q\n");
        m_peer.waitForFinished(5000);
    }
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        m_app.waitForFinished(10000);
    }
    m_signedIn.signOut();
}

void IdleBench::idleWakeUpsAndTicks()
{
    QTest::qWait(2000); // the start-up's last one-shot delays run out
    countIdleWakeUps(u"hidden, signed in"_s);
}

// Drawing leaves no timer behind: Qt's pixmap cache, for one, keeps an upkeep timer for 30 to
// 40 s once something was drawn into it. The popup is shown and hidden again 10 s after a
// ping, so such a timer would fire away from the pings.
void IdleBench::idleAfterAShow()
{
    QElapsedTimer sincePing;
    const auto ping = connect(&m_service.liveHub(), &DevLiveHub::textReceived, this,
                              [&](const QString &, const QString &text) {
                                  if (text.contains(QLatin1String("ping")))
                                      sincePing.start();
                              });
    QVERIFY(QTest::qWaitFor([&] { return sincePing.isValid() && sincePing.elapsed() >= 10000; }, 45000));
    disconnect(ping);
    XTestClient keyboard;
    QVERIFY(keyboard.isOpen());
    const QStringList hotkey{QStringLiteral("Super_L"), QStringLiteral("Shift_L"), QStringLiteral("v")};
    keyboard.type(hotkey);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsOf(m_app.processId()) > 0, 10000);
    QTest::qWait(1000);
    keyboard.type(hotkey);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsOf(m_app.processId()), 0, 10000);
    QTest::qWait(1000);
    countIdleWakeUps(u"hidden again after a show"_s);
}

void IdleBench::countIdleWakeUps(const QString &state)
{
    const qint64 pid = m_app.processId();

    // Pings arrive here as the app sends them; wake-ups and ticks within 250 ms of one belong
    // to the heartbeat (the tick, the send, the pong, the answer timer's end).
    QList<qint64> pingTimes;
    QElapsedTimer clock;
    const auto pings = connect(&m_service.liveHub(), &DevLiveHub::textReceived, this,
                               [&](const QString &, const QString &text) {
                                   if (text.contains(QLatin1String("ping")))
                                       pingTimes << clock.elapsed();
                               });
    struct Sample {
        qint64 at;
        ThreadCounters counters;
    };
    QList<Sample> samples;
    clock.start();
    samples << Sample{0, countersOf(pid)};
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    connect(&sampler, &QTimer::timeout, this, [&] { samples << Sample{clock.elapsed(), countersOf(pid)}; });
    sampler.start(kSampleMs);
    QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= kIdleSeconds * 1000; }, (kIdleSeconds + 5) * 1000));
    sampler.stop();
    disconnect(pings);

    ThreadCounters total, outside;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        const qint64 wakeUps = samples[i].counters.wakeUps - samples[i - 1].counters.wakeUps;
        const qint64 ticks = samples[i].counters.ticks - samples[i - 1].counters.ticks;
        total.wakeUps += wakeUps;
        total.ticks += ticks;
        const bool nearPing = std::any_of(pingTimes.cbegin(), pingTimes.cend(), [&](qint64 ping) {
            return samples[i].at >= ping - 250 && samples[i - 1].at <= ping + 250;
        });
        if (!nearPing) {
            outside.wakeUps += wakeUps;
            outside.ticks += ticks;
        }
    }
    qInfo("idle %d s, %s: %lld pings; main thread %lld wake-ups, %lld ticks; "
          "outside the pings %lld wake-ups, %lld ticks (%ld ticks/s)",
          kIdleSeconds, qPrintable(state), qint64(pingTimes.size()), total.wakeUps, total.ticks, outside.wakeUps,
          outside.ticks, sysconf(_SC_CLK_TCK));
}

void IdleBench::copyToUploadRequestOnTheWire()
{
    QElapsedTimer clock;
    clock.start();
    qint64 ownerChangedAt = -1;
    qint64 uploadArrivedAt = -1;
    // This process sees the owner change through XFixes as the app does: the copy's moment.
    const auto owner = connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && ownerChangedAt < 0)
            ownerChangedAt = clock.elapsed();
    });
    const auto arrived = connect(&m_service.itemRoutes(), &DevItemRoutes::requestArrived, this,
                                 [&](const QByteArray &method, const QString &path) {
                                     if (method == "POST" && path == QLatin1String("/clipboard/items") && uploadArrivedAt < 0)
                                         uploadArrivedAt = clock.elapsed();
                                 });
    QList<qint64> latencies;
    for (int i = 0; i < kCopies; ++i) {
        ownerChangedAt = uploadArrivedAt = -1;
        m_peer.write(QStringLiteral("t copy %1 made in another client\n").arg(i).toUtf8());
        QVERIFY(QTest::qWaitFor([&] { return ownerChangedAt >= 0 && uploadArrivedAt >= 0; }, 10000));
        latencies << uploadArrivedAt - ownerChangedAt;
        QTest::qWait(1200); // the next copy in a later poll period
        m_peer.readAll();
    }
    disconnect(owner);
    disconnect(arrived);
    std::sort(latencies.begin(), latencies.end());
    qInfo("copy -> upload request at the service, %d copies: min %lld ms, median %lld ms, max %lld ms",
          kCopies, latencies.first(), latencies.at(latencies.size() / 2), latencies.last());
}

ZELMIO_TEST_MAIN(IdleBench)
#include "bench_idle.moc"
