// `zelmio --toggle`, what a desktop shortcut runs under Wayland: from starting the process to its
// exit (the goal: within 100 ms), and to the moment the running copy has the toggle. The running
// copy here is this process's own single-instance listener, the one the application runs; the
// toggling copy is the real application, built beside this benchmark. It connects to no
// display, so no X server is needed:
//
//   build-rel/bench/bench_toggle
//
// ZELMIO_BENCH_RUNS sets the number of launches (default 20).
#include "app/SingleInstanceManager.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

class BenchToggle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggleToExit();
};

void BenchToggle::toggleToExit()
{
    const QString binary = qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR", QStringLiteral(ZELMIO_BINARY_DIR))
                           + QLatin1String("/src/app/zelmio");
    QVERIFY2(QFileInfo::exists(binary), qPrintable(binary));
    SingleInstanceManager running;
    QVERIFY(running.ensureSingleInstance());
    QSignalSpy toggled(&running, &SingleInstanceManager::toggleRequested);

    const int runs = qEnvironmentVariableIntValue("ZELMIO_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("ZELMIO_BENCH_RUNS") : 20;
    QList<double> exits;
    QList<double> arrivals;
    for (int i = 0; i < runs; ++i) {
        QProcess toggle;
        QElapsedTimer clock;
        double arrived = -1;
        double exited = -1;
        const qsizetype before = toggled.size();
        // The listener serves the connection on this thread: a loop of its own turns until both
        // the toggle and the exit are in, each timed as it is seen.
        QEventLoop loop;
        const auto finishWhenBoth = [&] {
            if (arrived >= 0 && exited >= 0)
                loop.quit();
        };
        connect(&running, &SingleInstanceManager::toggleRequested, &toggle, [&] {
            arrived = clock.nsecsElapsed() / 1e6;
            finishWhenBoth();
        });
        connect(&toggle, &QProcess::finished, &toggle, [&] {
            exited = clock.nsecsElapsed() / 1e6;
            finishWhenBoth();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        clock.start();
        toggle.start(binary, {QStringLiteral("--toggle")});
        loop.exec();
        QVERIFY2(exited >= 0 && arrived >= 0, "the copy must hand the toggle over and exit");
        QCOMPARE(toggle.exitCode(), 0);
        QCOMPARE(toggled.size(), before + 1);
        exits << exited;
        arrivals << arrived;
    }
    const auto report = [](const char *what, QList<double> values) {
        std::sort(values.begin(), values.end());
        qInfo("%s: min %.1f ms, median %.1f ms, max %.1f ms over %lld launches", what, values.first(),
              values.at(values.size() / 2), values.last(), qlonglong(values.size()));
    };
    report("start to exit", exits);
    report("start to toggle received", arrivals);

    // What any process costs to start and end here, for scale: the machine's share of the figure.
    QList<double> baseline;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess trivial;
        trivial.start(QStringLiteral("/bin/true"));
        QVERIFY(trivial.waitForFinished(10000));
        baseline << clock.nsecsElapsed() / 1e6;
    }
    report("/bin/true, start to exit", baseline);
}

ZELMIO_TEST_MAIN(BenchToggle)
#include "bench_toggle.moc"
