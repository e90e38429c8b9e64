/*
 * Drives a separate Xlib connection as a user at the keyboard and mouse would. Key and button
 * events go through XTEST, and each call ends with XSync so the server has them before it returns.
 * The constructor records the keyboard's auto-repeat rate and grabs F12 on the root for itself.
 * settle types that key and waits for its release, which the server handles after everything faked
 * earlier. The destructor clears both lock modifiers and restores the recorded repeat rate.
 * focusWindowTitled and grab swap in recordError around their requests, so X errors do not reach
 * Xlib's default handler, which ends the process.
 */
#include "XTestClient.h"

#include "support/SingleClicks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// An unknown keysym name gives NoSymbol and then keycode 0.
KeyCode keycodeOf(Display *display, const QString &key)
{
    return XKeysymToKeycode(display, XStringToKeysym(key.toLatin1().constData()));
}

unsigned maskOf(const QStringList &modifiers)
{
    // Unknown names add nothing, so an empty or unrecognised list means no modifiers. For example,
    // {"Control", "Shift"} gives ControlMask | ShiftMask.
    unsigned mask = 0;
    for (const QString &modifier : modifiers) {
        if (modifier == u"Super")
            mask |= Mod4Mask;
        else if (modifier == u"Shift")
            mask |= ShiftMask;
        else if (modifier == u"Control")
            mask |= ControlMask;
        else if (modifier == u"Alt")
            mask |= Mod1Mask;
        else if (modifier == u"Lock")
            mask |= LockMask;
        else if (modifier == u"Mod2") // NumLock on the usual keymaps
            mask |= Mod2Mask;
    }
    return mask;
}

// Written by recordError. grab resets it to 0 before its request and reads it afterwards.
int g_lastError = 0;

// The viewable window titled `title` at or below `window` (a window manager's frame holds the
// application's own window), or None.
Window findTitled(Display *display, Window window, const QByteArray &title, int depth)
{
    XWindowAttributes attributes;
    // Unmapped windows, and everything below them, are skipped, as is a window whose attributes
    // could not be read.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return None;
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool matches = title == name;
        XFree(name);
        if (matches)
            return window;
    }
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned count = 0;
    // With depth 2 from focusWindowTitled, a top-level window, its children and its grandchildren
    // are checked. At 0 the search stops below the current window.
    if (depth == 0 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i)
        found = findTitled(display, children[i], title, depth - 1);
    if (children)
        XFree(children);
    return found;
}

int recordError(Display *, XErrorEvent *event)
{
    // Only the code is kept, for grab to read. Returning instead of exiting lets the test go on.
    g_lastError = event->error_code;
    return 0;
}

} // namespace

XTestClient::XTestClient()
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    // Saved so the destructor can undo any setAutoRepeat.
    XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_repeatDelay, &m_repeatInterval);
    // F12 is grabbed on the root with AnyModifier, so its events come to this connection. It is
    // the key settle types.
    m_sentinel = XKeysymToKeycode(m_display, XK_F12);
    XGrabKey(m_display, m_sentinel, AnyModifier, DefaultRootWindow(m_display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(m_display, False);
}

XTestClient::~XTestClient()
{
    if (!m_display)
        return;
    // Leaves neither CapsLock nor NumLock locked for whatever runs next.
    lockModifiers(false, false);
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_repeatDelay, m_repeatInterval);
    XCloseDisplay(m_display);
}

void XTestClient::press(const QStringList &keys)
{
    for (const QString &key : keys)
        XTestFakeKeyEvent(m_display, keycodeOf(m_display, key), True, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::release(const QStringList &keys)
{
    // {Control_L, v} is released as v, then Control_L, so the receiving client sees Control held
    // through the release of v.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        XTestFakeKeyEvent(m_display, keycodeOf(m_display, *key), False, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::type(const QStringList &keys)
{
    press(keys);
    release(keys);
}

void XTestClient::movePointer(const QPoint &position)
{
    // The coordinates are absolute on the default screen.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), position.x(), position.y(), CurrentTime);
    XSync(m_display, False);
}

QPoint XTestClient::pointerPosition() const
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                  &mask);
    // The root coordinates of the pointer. The window-relative values are the same here, since the
    // query is made on the root.
    return {rootX, rootY};
}

void XTestClient::pressButton(unsigned button)
{
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::releaseButton(unsigned button)
{
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::click(const QPoint &position, unsigned button)
{
    // Waits against the last recorded click and records this one after the release, so a following
    // click at the same spot waits in turn.
    TestSupport::SingleClicks::waitUntilNotADoubleClick(position, button);
    movePointer(position);
    pressButton(button);
    releaseButton(button);
    TestSupport::SingleClicks::clicked(position, button);
}

bool XTestClient::settle()
{
    // The sentinel's press and release follow every earlier faked event in the server's queue.
    // Seeing its KeyRelease means the events before it have been sent out.
    XTestFakeKeyEvent(m_display, m_sentinel, True, CurrentTime);
    XTestFakeKeyEvent(m_display, m_sentinel, False, CurrentTime);
    XSync(m_display, False);
    const QDeadlineTimer deadline(5000);
    bool released = false;
    // Qt's loop keeps running meanwhile, so the application under test reads its own connection.
    // The result is false when the release does not arrive within 5 s.
    while (!released && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            released = released || (event.type == KeyRelease && event.xkey.keycode == m_sentinel);
        }
    }
    // The other connection's bytes are in its socket now: one turn reads them, the next
    // delivers what they posted.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return released;
}

bool XTestClient::focusWindowTitled(const QString &title)
{
    // Windows of other clients may go away while they are looked at.
    XSync(m_display, False);
    const XErrorHandler previous = XSetErrorHandler(recordError);
    Window found = None;
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children bottom to top, so the lowest matching window in stacking order
    // wins. The title is compared as UTF-8 bytes against WM_NAME.
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i)
            found = findTitled(m_display, children[i], title.toUtf8(), 2);
        if (children)
            XFree(children);
    }
    if (found != None)
        XSetInputFocus(m_display, found, RevertToParent, CurrentTime);
    // Synced before the old handler comes back, so errors from the focus request still go to
    // recordError.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return found != None;
}

void XTestClient::lockModifiers(bool capsLock, bool numLock)
{
    // NumLock's modifier bit is looked up in the keymap instead of assuming Mod2. Both locks are
    // always in `affected`, so each call sets both: (true, false) locks Caps and unlocks NumLock.
    const unsigned numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
    const unsigned affected = LockMask | numLockMask;
    const unsigned values = (capsLock ? LockMask : 0) | (numLock ? numLockMask : 0);
    XkbLockModifiers(m_display, XkbUseCoreKbd, affected, values);
    XSync(m_display, False);
}

void XTestClient::setAutoRepeat(unsigned delay, unsigned interval)
{
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delay, interval);
    XSync(m_display, False);
}

bool XTestClient::grab(const QString &key, const QStringList &modifiers)
{
    // The first sync flushes earlier requests so their errors are not counted. The second waits
    // for the grab, so a BadAccess from a grab held elsewhere is in g_lastError before it is read.
    XSync(m_display, False);
    g_lastError = 0;
    const XErrorHandler previous = XSetErrorHandler(recordError);
    XGrabKey(m_display, keycodeOf(m_display, key), maskOf(modifiers), DefaultRootWindow(m_display), False,
             GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return g_lastError == 0;
}

void XTestClient::ungrab(const QString &key, const QStringList &modifiers)
{
    // Needs the same key and modifiers that were given to grab; a different mask leaves the grab
    // in place.
    XUngrabKey(m_display, keycodeOf(m_display, key), maskOf(modifiers), DefaultRootWindow(m_display));
    XSync(m_display, False);
}
