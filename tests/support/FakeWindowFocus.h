#pragma once

#include "platform/WindowFocus.h"

#include <QList>

namespace TestSupport {

// The focus of a pretend desktop: `active` is the focused window; activations are recorded and
// move it.
class FakeWindowFocus final : public WindowFocus
{
public:
    quint64 activeWindow() override { return active; }
    bool activate(quint64 window) override
    {
        activations << window;
        active = window;
        return true;
    }

    quint64 active = 0;
    QList<quint64> activations;
};

} // namespace TestSupport
