#include "platform/StickyWindow.h"

#include "platform/X11Connection.h"

#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
constexpr long kStateAdd = 1;          // _NET_WM_STATE_ADD
constexpr long kSourceApplication = 1; // the request comes from an ordinary application

QList<Atom> statesOf(Display *display, Window window, Atom state)
{
    QList<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &remaining, &data)
            == Success
        && type == XA_ATOM && format == 32) {
        const auto *values = reinterpret_cast<const Atom *>(data);
        atoms = QList<Atom>(values, values + count);
    }
    if (data)
        XFree(data);
    return atoms;
}

// Before mapping, the window's own properties are the request (the window manager removes them
// when the window is withdrawn, so they are set again before every map).
void setProperties(Display *display, Window window, Atom desktop, Atom state, Atom sticky)
{
    const unsigned long all = kAllDesktops;
    XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&all), 1);
    QList<Atom> states = statesOf(display, window, state);
    if (!states.contains(sticky))
        states.append(sticky);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states.constData()), int(states.size()));
}

void sendToWindowManager(Display *display, Window window, Atom type, long first, long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = kSourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

bool StickyWindow::showOnAllDesktops(quintptr windowId)
{
    if (windowId == 0)
        return false;
    QString error;
    const std::unique_ptr<X11Connection> connection = X11Connection::open(&error);
    if (!connection)
        return false;
    Display *display = connection->display();
    const auto window = Window(windowId);
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    if (attributes.map_state == IsUnmapped) {
        setProperties(display, window, desktop, state, sticky);
    } else {
        sendToWindowManager(display, window, desktop, long(kAllDesktops), kSourceApplication);
        sendToWindowManager(display, window, state, kStateAdd, long(sticky));
    }
    XSync(display, False);
    return true;
}
