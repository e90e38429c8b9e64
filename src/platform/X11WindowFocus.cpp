#include "platform/X11WindowFocus.h"

#include "platform/X11Connection.h"
#include "platform/X11ErrorTrap.h"

#include <QList>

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
    m_stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    m_fullscreenAtom = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
}

X11WindowFocus::~X11WindowFocus() = default;

QList<unsigned long> X11WindowFocus::propertyValues(unsigned long window, unsigned long property,
                                                   unsigned long type, long most)
{
    Display *display = m_connection->display();
    X11ErrorTrap trap(display); // the window may be gone
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format, &count,
                           &remaining, &data)
            == Success
        && data) {
        if (actualType == type && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            values = QList<unsigned long>(longs, longs + count);
        }
        XFree(data);
    }
    return trap.sync() ? QList<unsigned long>() : values;
}

unsigned long X11WindowFocus::windowProperty(unsigned long window, unsigned long property)
{
    const QList<unsigned long> values = propertyValues(window, property, XA_WINDOW, 1);
    return values.size() == 1 ? values.constFirst() : 0;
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

// The window manager keeps a managed window's states in its _NET_WM_STATE list (EWMH).
bool X11WindowFocus::isFullscreen(quint64 window)
{
    return window != 0 && propertyValues(window, m_stateAtom, XA_ATOM, 64).contains(m_fullscreenAtom);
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
