// The window system's facts that drawing code reads wherever it is (the compositing manager and
// the active window), reached through the AppServices alive now. A test's fake installed with
// a setter is given out instead until it is removed again.
#include "platform/Compositor.h"
#include "platform/WindowFocus.h"
#include "services/AppServices.h"

namespace {

WindowFocus *g_windowFocus = nullptr;
Compositor *g_compositor = nullptr;

} // namespace

WindowFocus &WindowFocus::shared()
{
    return g_windowFocus ? *g_windowFocus : AppServices::current().windowFocus();
}

void WindowFocus::setShared(WindowFocus *focus) { g_windowFocus = focus; }

Compositor &Compositor::shared()
{
    return g_compositor ? *g_compositor : AppServices::current().compositor();
}

void Compositor::setShared(Compositor *compositor) { g_compositor = compositor; }
