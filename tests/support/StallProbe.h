#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace TestSupport {

// For benchmarks: the longest time the main loop went without turning while the probe lived,
// seen by a 1 ms timer. Work run directly (not from the loop) is added with include().
class StallProbe final
{
public:
    StallProbe()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_sinceLastTurn.nsecsElapsed());
            m_sinceLastTurn.restart();
        });
        m_ticker.start();
        m_sinceLastTurn.start();
    }

    void include(qint64 ns)
    {
        m_longestNs = std::max(m_longestNs, ns);
        m_sinceLastTurn.restart();
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceLastTurn;
    qint64 m_longestNs = 0;
};

} // namespace TestSupport
