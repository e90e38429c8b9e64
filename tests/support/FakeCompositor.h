#pragma once

#include "platform/Compositor.h"

namespace TestSupport {

// A compositing manager that runs or not as the test says, announcing each change.
class FakeCompositor final : public Compositor
{
public:
    explicit FakeCompositor(bool running = true)
        : m_running(running)
    {
    }

    bool isRunning() const override { return m_running; }
    void setRunning(bool running)
    {
        if (running == m_running)
            return;
        m_running = running;
        Q_EMIT runningChanged(running);
    }

private:
    bool m_running;
};

} // namespace TestSupport
