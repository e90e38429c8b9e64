#include "platform/X11KeySynthesizer.h"

#include "platform/X11Connection.h"
#include "platform/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>

namespace {

std::array<KeySym, 2> keysOf(KeySynthesizer::Shortcut shortcut)
{
    if (shortcut == KeySynthesizer::Shortcut::ShiftInsert)
        return {XK_Shift_L, XK_Insert};
    return {XK_Control_L, XK_v};
}

std::optional<KeySynthesizer::WindowClass> classOf(Display *display, Window window)
{
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint))
        return std::nullopt;
    // ICCCM strings are Latin-1.
    KeySynthesizer::WindowClass windowClass{QString::fromLatin1(hint.res_name ? hint.res_name : ""),
                                            QString::fromLatin1(hint.res_class ? hint.res_class : "")};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return windowClass;
}

Window parentOf(Display *display, Window window)
{
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent == root ? None : parent;
}

// A window manager that keeps the keyboard away from every X11 window (KWin while a native
// Wayland window is active) parks the server's focus on a placeholder of its own: an
// unmanaged input-only window on the root. A toolkit's own input-only focus window sits inside
// its top-level window instead.
bool isFocusPlaceholder(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    return attributes.c_class == InputOnly && attributes.override_redirect && parentOf(display, window) == None;
}

// With the focus following the pointer, the keys go to the innermost window under it.
Window innermostWindowUnderPointer(Display *display)
{
    Window window = DefaultRootWindow(display);
    for (;;) {
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == None)
            return window == DefaultRootWindow(display) ? None : window;
        window = child;
    }
}

} // namespace

X11KeySynthesizer::X11KeySynthesizer() = default;

X11KeySynthesizer::~X11KeySynthesizer()
{
    // A key left down would stay down for the whole session.
    releasePressedKeys();
}

bool X11KeySynthesizer::ensureConnection()
{
    if (!m_connection)
        m_connection = X11Connection::open(nullptr);
    return m_connection != nullptr;
}

bool X11KeySynthesizer::ensureXTest()
{
    return ensureConnection() && m_connection->hasXTest();
}

std::optional<KeySynthesizer::WindowClass> X11KeySynthesizer::focusedWindowClass()
{
    if (!ensureConnection())
        return std::nullopt;
    Display *display = m_connection->display();
    // The focused window may be destroyed while we look: its BadWindow must not end the app.
    X11ErrorTrap trap(display);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == PointerRoot)
        focus = innermostWindowUnderPointer(display);
    // The focus often rests on an inner window (a toolkit's widget); the class is on the
    // top-level window that holds it.
    std::optional<WindowClass> found;
    for (Window window = focus; window != None && !found; window = parentOf(display, window))
        found = classOf(display, window);
    return found;
}

bool X11KeySynthesizer::x11WindowHasFocus()
{
    if (!ensureConnection())
        return false;
    Display *display = m_connection->display();
    // The focused window may be destroyed while we look: its BadWindow must not end the app.
    X11ErrorTrap trap(display);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display))
        return false;
    return !isFocusPlaceholder(display, focus);
}

bool X11KeySynthesizer::postPasteKeyDown(Shortcut shortcut)
{
    if (!ensureXTest())
        return false;
    releasePressedKeys(); // a stroke whose key-up has not run yet ends first
    Display *display = m_connection->display();
    for (const KeySym keysym : keysOf(shortcut)) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || !XTestFakeKeyEvent(display, keycode, True, CurrentTime)) {
            releasePressedKeys();
            return false;
        }
        m_pressed << keycode;
    }
    XFlush(display);
    return true;
}

bool X11KeySynthesizer::postPasteKeyUp()
{
    return releasePressedKeys();
}

bool X11KeySynthesizer::releasePressedKeys()
{
    if (m_pressed.isEmpty() || !m_connection)
        return false;
    Display *display = m_connection->display();
    bool sent = true;
    while (!m_pressed.isEmpty())
        sent = XTestFakeKeyEvent(display, m_pressed.takeLast(), False, CurrentTime) && sent;
    XFlush(display);
    return sent;
}
