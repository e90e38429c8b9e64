/*
 * Opens a second Xlib connection with an outer window and an inner child, both selecting key
 * events, and optionally sets WM_CLASS on the outer one. showFocused maps them, reads events until
 * the MapNotify arrives, then moves the server's focus as the Focus value asks. The last two cases
 * first create an extra input-only window. readEvents is the only place events are consumed: it
 * sets m_mapped and turns key events into text, so showFocused and waitForKeyEvents both depend on
 * it.
 */
#include "XFocusWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

XFocusWindow::XFocusWindow(const QString &instanceName, const QString &className)
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    // The outer window sits at 10,10 and is 200x100. The inner child sits at 20,20 inside it and
    // is 100x50, so a pointer at 10,10 in the inner window is inside both.
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0);
    m_inner = XCreateSimpleWindow(m_display, m_window, 20, 20, 100, 50, 0, 0, 0);
    // Only the outer window selects StructureNotifyMask, and its MapNotify is what showFocused
    // waits for.
    XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XSelectInput(m_display, m_inner, KeyPressMask | KeyReleaseMask);
    if (!instanceName.isEmpty() || !className.isEmpty()) {
        // The byte arrays stay alive across XSetClassHint because XClassHint points into them.
        QByteArray instance = instanceName.toLatin1();
        QByteArray klass = className.toLatin1();
        XClassHint hint{instance.data(), klass.data()};
        XSetClassHint(m_display, m_window, &hint);
    }
}

XFocusWindow::~XFocusWindow()
{
    if (!m_display)
        return;
    // Destroying m_window also destroys its subwindows. The input-only window is destroyed first
    // in case it sits on the root, as the Placeholder does.
    if (m_inputOnly)
        XDestroyWindow(m_display, m_inputOnly);
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool XFocusWindow::showFocused(Focus focus)
{
    if (!m_display)
        return false;
    // Subwindows are mapped first, so the inner window is already mapped when the outer one
    // appears.
    XMapSubwindows(m_display, m_window);
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
    // Waits up to 5 s for MapNotify. Focusing a window that is not viewable would fail with an X
    // error.
    const QDeadlineTimer deadline(5000);
    while (!m_mapped && !deadline.hasExpired())
        readEvents();
    if (!m_mapped)
        return false;
    switch (focus) {
    case Focus::Window:
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        break;
    case Focus::InnerWindow:
        XSetInputFocus(m_display, m_inner, RevertToParent, CurrentTime);
        break;
    case Focus::FollowPointer:
        // The pointer is warped to 10,10 inside the inner window. Then the focus is set to
        // PointerRoot, so key events go to the window under the pointer.
        XWarpPointer(m_display, None, m_inner, 0, 0, 0, 0, 10, 10);
        XSetInputFocus(m_display, PointerRoot, RevertToPointerRoot, CurrentTime);
        break;
    case Focus::InputOnlyInner:
    case Focus::Placeholder: {
        const bool placeholder = focus == Focus::Placeholder;
        XSetWindowAttributes attributes{};
        // The Placeholder is override-redirect, so no window manager manages it. It sits on the
        // root at -1,-1 with size 1x1, outside the outer window. The InputOnlyInner window is a
        // plain child of m_window.
        attributes.override_redirect = placeholder ? True : False;
        m_inputOnly = XCreateWindow(m_display, placeholder ? DefaultRootWindow(m_display) : m_window, -1, -1, 1, 1, 0,
                                    0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(m_display, m_inputOnly);
        XSetInputFocus(m_display, m_inputOnly, RevertToParent, CurrentTime);
        break;
    }
    }
    XSync(m_display, False);
    return true;
}

bool XFocusWindow::hasFocus() const
{
    if (!m_display)
        return false;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(m_display, &focus, &revertTo);
    // Any of this client's windows counts. m_inputOnly is compared only when it exists, since its
    // 0 would otherwise match a focus of None.
    return focus == m_window || focus == m_inner || (m_inputOnly && focus == m_inputOnly);
}

QStringList XFocusWindow::waitForKeyEvents(int count)
{
    // Qt's loop runs too, so the application under test can send its keys while this waits. After
    // 5 s it returns what it has, possibly fewer than count.
    const QDeadlineTimer deadline(5000);
    while (m_keyEvents.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        readEvents();
    }
    return m_keyEvents;
}

void XFocusWindow::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MapNotify)
            m_mapped = true;
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        // Index 0 gives the unshifted keysym. Shift with v is therefore recorded as "down
        // v+Shift", and a v pressed with Control held as "down v+Control".
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        QString text = QLatin1String(event.type == KeyPress ? "down " : "up ")
                       + QString::fromLatin1(XKeysymToString(keysym));
        if (event.xkey.state & ControlMask)
            text += QLatin1String("+Control");
        if (event.xkey.state & ShiftMask)
            text += QLatin1String("+Shift");
        m_keyEvents << text;
    }
}
