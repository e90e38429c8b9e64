/*
 * Wraps one Xlib connection, opened in the constructor and closed in the destructor, through which
 * the tests act as a separate X client. Through it they paint the root window, hold the
 * compositing-manager selection with a 1x1 owner window, read pixels and geometry, and read the
 * EWMH properties a window manager keeps. cardinal reads single 32-bit values and values reads
 * lists. topLevelOf climbs the tree to the child of the root, and coveredArea, hasInputFocus and
 * isStackedAbove build on it. Every method but the destructor uses m_display unchecked, so isOpen
 * must be true before any of them is called.
 */
#include "support/XDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// An empty name passes null, which Xlib takes as the DISPLAY environment variable. The temporary
// from toLocal8Bit lives until the end of the full expression, so its data stays valid for the
// call. A failed open leaves m_display null.
XDesktop::XDesktop(const QString &displayName)
    : m_display(XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.toLocal8Bit().constData()))
{
}

XDesktop::~XDesktop()
{
    // A connection that never opened has nothing to release or close.
    if (!m_display)
        return;
    // The owner window is destroyed while the connection is still open.
    releaseCompositorSelection();
    XCloseDisplay(m_display);
}

void XDesktop::setRootColor(quint32 color)
{
    const Window root = DefaultRootWindow(m_display);
    // Only the low 24 bits are kept, so 0xFF336699 becomes pixel 0x336699.
    XSetWindowBackground(m_display, root, color & 0xFFFFFF); // a 24-bit TrueColor visual
    // Setting the background alone does not repaint. Clearing repaints with the new background,
    // and XSync waits until the server has done both.
    XClearWindow(m_display, root);
    XSync(m_display, False);
}

void XDesktop::claimCompositorSelection()
{
    // A second claim while one is held does nothing, so at most one owner window exists.
    if (m_owner)
        return;
    // An unmapped 1x1 child of the root whose only use is to own the selection.
    m_owner = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "_NET_WM_CM_S0", False), m_owner, CurrentTime);
    XSync(m_display, False);
}

void XDesktop::releaseCompositorSelection()
{
    // With nothing held there is nothing to do, which lets the destructor call this
    // unconditionally.
    if (!m_owner)
        return;
    XDestroyWindow(m_display, m_owner); // the selection goes with its owner
    // Reset so a later claim creates a new owner window.
    m_owner = 0;
    XSync(m_display, False);
}

quint32 XDesktop::screenPixel(int x, int y) const
{
    // A failed read gives null and the method returns 0, which a successful read never returns
    // because it always sets the alpha bits below.
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Forces full alpha over 24 colour bits: black reads as 0xFF000000, and a root painted with
    // 0x336699 reads as 0xFF336699.
    return quint32(0xFF000000u | (pixel & 0xFFFFFF));
}

QPoint XDesktop::windowOrigin(quint64 window) const
{
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own (0,0) into root coordinates gives its on-screen origin. The
    // result is not checked, and x and y start at 0.
    XTranslateCoordinates(m_display, Window(window), DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
}

QRect XDesktop::coveredArea(quint64 window) const
{
    const Window root = DefaultRootWindow(m_display);
    // Outer rectangle of one window in root coordinates. XGetGeometry gives the size and border
    // width, then translation replaces the parent-relative x and y with root ones. The border is
    // added on every side, so a 100x50 window whose inside starts at (10,20) with a 2-pixel border
    // gives (8,18) 104x54. Any failed query gives a null QRect.
    const auto rectOf = [this, root](Window of) {
        Window unusedRoot = 0, unusedChild = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(m_display, of, &unusedRoot, &x, &y, &width, &height, &border, &depth)
            || !XTranslateCoordinates(m_display, of, root, 0, 0, &x, &y, &unusedChild))
            return QRect();
        const int edge = int(border);
        return QRect(x - edge, y - edge, int(width) + 2 * edge, int(height) + 2 * edge);
    };
    const Window topLevel = topLevelOf(window);
    const QRect own = rectOf(Window(window));
    // Only the window's own rectangle is returned when it is its own top level or its query
    // failed. Otherwise it is united with its frame's rectangle.
    return topLevel == Window(window) || own.isEmpty() ? own : own.united(rectOf(topLevel));
}

std::optional<unsigned long> XDesktop::cardinal(unsigned long window, const char *property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    // Asks for one item of any type. The value is kept only for format 32 with exactly one item,
    // so a missing property, an empty one or an 8-bit string gives nullopt.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data)
            == Success
        && format == 32 && count == 1)
        value = reinterpret_cast<const unsigned long *>(data)[0] & 0xFFFFFFFFul; // 32 bits, kept in a long
    // Freed on every path that got data, including when the format or count did not match.
    if (data)
        XFree(data);
    return value;
}

bool XDesktop::hasWindowManager() const
{
    // The property only has to be present as one 32-bit value. The window it names is not
    // examined.
    return cardinal(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK").has_value();
}

int XDesktop::desktopCount() const
{
    // A missing or unreadable property counts as zero desktops.
    return int(cardinal(DefaultRootWindow(m_display), "_NET_NUMBER_OF_DESKTOPS").value_or(0));
}

std::optional<unsigned long> XDesktop::currentDesktop() const
{
    return cardinal(DefaultRootWindow(m_display), "_NET_CURRENT_DESKTOP");
}

void XDesktop::switchToDesktop(unsigned long desktop)
{
    // Zero-initialised so every field not set below goes out as zero.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(m_display);
    event.xclient.message_type = XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False);
    event.xclient.format = 32;
    // EWMH layout: data.l[0] holds the desktop index and data.l[1] a timestamp. The event is sent
    // to the root with both substructure masks, where a window manager listens.
    event.xclient.data.l[0] = long(desktop);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // XSync only ensures the server has the message. The window manager switches when it handles
    // it, so a read right after may still show the old desktop.
    XSync(m_display, False);
}

std::optional<unsigned long> XDesktop::desktopOf(unsigned long window) const
{
    return cardinal(window, "_NET_WM_DESKTOP");
}

bool XDesktop::isViewable(unsigned long window) const
{
    XWindowAttributes attributes;
    // A failed attribute query counts as not viewable.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

unsigned long XDesktop::topLevelOf(unsigned long window) const
{
    const Window root = DefaultRootWindow(m_display);
    Window topLevel = Window(window);
    // Walks parent links with XQueryTree until the parent is the root. A window reparented into a
    // frame yields the frame, and an unframed top level yields itself. Any failed query, for
    // example on a destroyed window, gives 0.
    for (;;) {
        Window treeRoot = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, topLevel, &treeRoot, &parent, &children, &count))
            return 0;
        // The children list is not used, but it is freed on every round.
        if (children)
            XFree(children);
        // A parent of 0 means the window is the root itself, which is then returned as its own top
        // level.
        if (parent == root || parent == 0)
            return topLevel;
        topLevel = parent;
    }
}

QList<unsigned long> XDesktop::values(unsigned long window, const char *property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> list;
    // Reads up to 4096 items and ignores remaining, so a longer list is cut off there. Unlike
    // cardinal, any count is accepted, and a missing property gives an empty list.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &count, &remaining, &data)
            == Success
        && format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        // Each long holds one 32-bit item, masked as in cardinal.
        for (unsigned long i = 0; i < count; ++i)
            list << (longs[i] & 0xFFFFFFFFul);
    }
    if (data)
        XFree(data);
    return list;
}

unsigned long XDesktop::activeWindow() const
{
    // A missing property yields 0, the value None has.
    return cardinal(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW").value_or(0);
}

bool XDesktop::hasInputFocus(unsigned long window) const
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(m_display, &focus, &revertTo);
    // No focus, pointer-root focus and focus on the root window belong to no application window.
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(m_display))
        return false;
    // Comparing top levels lets focus on a child of window, or on its frame, count as well.
    return topLevelOf(focus) == topLevelOf(window);
}

bool XDesktop::hasState(unsigned long window, const char *state) const
{
    // Atoms compare as numbers. Interning with False creates an unknown state name's atom, which
    // is then simply not in the list.
    return values(window, "_NET_WM_STATE").contains(XInternAtom(m_display, state, False));
}

QList<unsigned long> XDesktop::clientStacking() const
{
    return values(DefaultRootWindow(m_display), "_NET_CLIENT_LIST_STACKING");
}

bool XDesktop::isStackedAbove(unsigned long window, unsigned long other) const
{
    Window treeRoot = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // The root's children include window-manager frames and unframed top levels alike.
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &treeRoot, &parent, &children, &count))
        return false;
    // The root's children come bottom to top.
    const QList<Window> order(children, children + count);
    // The children are copied into order first, since they are needed after the free.
    if (children)
        XFree(children);
    const qsizetype at = order.indexOf(Window(topLevelOf(window)));
    const qsizetype otherAt = order.indexOf(Window(topLevelOf(other)));
    // Each window is mapped to its top level, and both must be found. With order [desktop, frameA,
    // frameB], B is above A because index 2 > 1.
    return at >= 0 && otherAt >= 0 && at > otherAt;
}
