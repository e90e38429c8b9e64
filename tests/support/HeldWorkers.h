#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace TestSupport {

// Holds every worker thread of the global pool while it lives, so what the code under test
// hands to a worker waits until the test lets it go: the order of a worker's steps and the
// main thread's becomes the test's choice instead of the scheduler's.
class HeldWorkers final
{
public:
    HeldWorkers()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
        , m_gates(std::make_shared<Gates>())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // The holding task keeps the gates alive itself: once let go it may still be waking
        // up when this object is gone, and the next hold made at the same address must not
        // share its semaphores.
        QThreadPool::globalInstance()->start([gates = m_gates] {
            gates->started.release();
            gates->go.acquire();
        });
        m_gates->started.acquire();
    }
    ~HeldWorkers() { release(); }

    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gates->go.release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    struct Gates
    {
        QSemaphore started;
        QSemaphore go;
    };

    int m_threads;
    bool m_released = false;
    std::shared_ptr<Gates> m_gates;
};

} // namespace TestSupport
