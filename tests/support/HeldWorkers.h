#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace TestSupport {

// Holds every worker thread of the global pool while it lives, so what the code under test
// hands to a worker waits until the test lets it go: the order of a worker's steps and the
// main thread's becomes the test's choice instead of the scheduler's.
class HeldWorkers final
{
public:
    HeldWorkers()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            m_started.release();
            m_go.acquire();
        });
        m_started.acquire();
    }
    ~HeldWorkers() { release(); }

    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_go.release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    int m_threads;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_go;
};

} // namespace TestSupport
