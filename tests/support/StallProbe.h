#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace TestSupport {

// For benchmarks: the longest time the main loop went without turning while the probe lived,
// seen by a 1 ms timer, and the most CPU time the main thread spent in any one of those turns.
// On a loaded machine a turn can take far longer than its CPU time (the thread waits to be
// scheduled); the second figure is the part the code under measure owns. Work run directly (not
// from the loop) is added with include().
class StallProbe final
{
public:
    StallProbe()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { endTurn(m_sinceLastTurn.nsecsElapsed()); });
        m_ticker.start();
        m_sinceLastTurn.start();
        m_cpuAtLastTurn = threadCpuNs();
    }

    void include(qint64 ns) { endTurn(ns); }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double mostCpuMs() const { return double(m_mostCpuNs) / 1e6; }

    // Turns the main loop until `done` holds or `timeoutMs` passes; whether it held. The loop
    // never sleeps between turns, unlike QTest::qWaitFor's 10 ms naps, which the probe would
    // otherwise count as stalls of the code under measure.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer check;
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        check.start();
        loop.exec();
        return done();
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void endTurn(qint64 wallNs)
    {
        const qint64 cpu = threadCpuNs();
        m_longestNs = std::max(m_longestNs, wallNs);
        m_mostCpuNs = std::max(m_mostCpuNs, cpu - m_cpuAtLastTurn);
        m_cpuAtLastTurn = cpu;
        m_sinceLastTurn.restart();
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceLastTurn;
    qint64 m_cpuAtLastTurn = 0;
    qint64 m_longestNs = 0;
    qint64 m_mostCpuNs = 0;
};

} // namespace TestSupport
