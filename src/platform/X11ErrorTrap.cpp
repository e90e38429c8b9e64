#include "platform/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace {

// Xlib has one error handler per process; the trap is only used on the main thread.
Display *g_trappedDisplay = nullptr;
std::optional<QString> g_firstError;
XErrorHandler g_previousHandler = nullptr;

QString describe(Display *display, const XErrorEvent &event)
{
    char text[256] = {};
    XGetErrorText(display, event.error_code, text, sizeof text);
    return QStringLiteral("%1 (request %2)").arg(QString::fromLocal8Bit(text)).arg(event.request_code);
}

int trapError(Display *display, XErrorEvent *event)
{
    if (display != g_trappedDisplay)
        return g_previousHandler ? g_previousHandler(display, event) : 0;
    if (!g_firstError)
        g_firstError = describe(display, *event);
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display *display)
    : m_display(display)
{
    XSync(m_display, False); // errors of earlier requests are not ours to report
    g_trappedDisplay = m_display;
    g_firstError.reset();
    g_previousHandler = XSetErrorHandler(trapError);
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(g_previousHandler);
    g_previousHandler = nullptr;
    g_trappedDisplay = nullptr;
    g_firstError.reset();
}

std::optional<QString> X11ErrorTrap::sync()
{
    XSync(m_display, False);
    return g_firstError;
}
