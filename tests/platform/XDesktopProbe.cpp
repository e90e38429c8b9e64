/*
 * Reads and sets EWMH desktop state over an Xlib connection of its own, opened in the constructor
 * and closed in the destructor. Every property reader goes through cardinal, which fetches a
 * single 32-bit value from a window. switchToDesktop instead sends a client message to the root
 * window for the window manager to act on. No method checks the connection, so callers check
 * isOpen first.
 */
#include "XDesktopProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

XDesktopProbe::XDesktopProbe(const QString &displayName)
    : m_display(XOpenDisplay(displayName.toLocal8Bit().constData()))
{
}

XDesktopProbe::~XDesktopProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Reads one item of any type, at offset 0 and length 1 in 32-bit units. It returns empty when the
// property is missing, has another format or holds no item. Xlib hands format-32 data back as an
// array of long, so the value is taken as unsigned long and masked to its low 32 bits.
std::optional<unsigned long> XDesktopProbe::cardinal(unsigned long window, const char *property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data)
            == Success
        && format == 32 && count == 1)
        value = reinterpret_cast<const unsigned long *>(data)[0] & 0xFFFFFFFFul; // 32 bits, kept in a long
    // Freed whenever Xlib allocated it, including when the format did not match.
    if (data)
        XFree(data);
    return value;
}

bool XDesktopProbe::hasWindowManager() const
{
    return cardinal(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK").has_value();
}

int XDesktopProbe::desktopCount() const
{
    // A missing property reads as 0 desktops.
    return int(cardinal(DefaultRootWindow(m_display), "_NET_NUMBER_OF_DESKTOPS").value_or(0));
}

std::optional<unsigned long> XDesktopProbe::currentDesktop() const
{
    return cardinal(DefaultRootWindow(m_display), "_NET_CURRENT_DESKTOP");
}

void XDesktopProbe::switchToDesktop(unsigned long desktop)
{
    // Under EWMH a pager asks for the change with a _NET_CURRENT_DESKTOP client message to the
    // root. It is sent with the substructure masks so the window manager, which selects redirect
    // on the root, receives it. XSync waits only until the server has handled the send, not until
    // the switch has happened.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(m_display);
    event.xclient.message_type = XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(desktop);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(m_display, False);
}

std::optional<unsigned long> XDesktopProbe::desktopOf(unsigned long window) const
{
    return cardinal(window, "_NET_WM_DESKTOP");
}

bool XDesktopProbe::isViewable(unsigned long window) const
{
    XWindowAttributes attributes;
    // A failed attribute request reads as not viewable.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}
