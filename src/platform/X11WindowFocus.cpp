#include "platform/X11WindowFocus.h"

#include "platform/X11Connection.h"
#include "platform/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The source indication of an activation asked for on the user's behalf by a tool that
// switches between applications' windows (EWMH, _NET_ACTIVE_WINDOW).
constexpr long kSourceSwitcher = 2;

} // namespace

X11WindowFocus *X11WindowFocus::create()
{
    auto connection = X11Connection::open(nullptr);
    return connection ? new X11WindowFocus(std::move(connection)) : nullptr;
}

X11WindowFocus::X11WindowFocus(std::unique_ptr<X11Connection> connection)
    : m_connection(std::move(connection))
{
    Display *display = m_connection->display();
    m_activeWindowAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    m_wmCheckAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
}

X11WindowFocus::~X11WindowFocus() = default;

unsigned long X11WindowFocus::windowProperty(unsigned long window, unsigned long property)
{
    Display *display = m_connection->display();
    X11ErrorTrap trap(display); // the window may be gone
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data)
            == Success
        && data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long *>(data);
        XFree(data);
    }
    return trap.sync() ? 0 : value;
}

// A manager that follows EWMH names its check window on the root, and the window names itself.
bool X11WindowFocus::hasWindowManager()
{
    Display *display = m_connection->display();
    const unsigned long check = windowProperty(DefaultRootWindow(display), m_wmCheckAtom);
    return check != 0 && windowProperty(check, m_wmCheckAtom) == check;
}

quint64 X11WindowFocus::activeWindow()
{
    Display *display = m_connection->display();
    if (hasWindowManager())
        return windowProperty(DefaultRootWindow(display), m_activeWindowAtom);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display))
        return 0;
    return focus;
}

bool X11WindowFocus::activate(quint64 window)
{
    Display *display = m_connection->display();
    if (window == 0)
        return false;
    const bool managed = hasWindowManager(); // before the trap below: traps do not nest
    X11ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(window), &attributes) || trap.sync()
        || attributes.map_state != IsViewable)
        return false;
    if (managed) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = m_activeWindowAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = kSourceSwitcher;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, Window(window), RevertToParent, CurrentTime);
    }
    return !trap.sync();
}
