/*
 * Tracks whether a compositing manager runs on the default screen by watching who owns its
 * compositing selection on a private X connection. The constructor reads the owner once and
 * subscribes to owner changes through XFixes. A socket notifier then calls readEvents, which
 * rereads the owner only after an XFixes selection event and emits runningChanged only when the
 * answer flips.
 */
#include "platform/X11Compositor.h"

#include "platform/X11Connection.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

X11Compositor *X11Compositor::create()
{
    auto connection = X11Connection::open(nullptr);
    return connection ? new X11Compositor(std::move(connection)) : nullptr;
}

X11Compositor::X11Compositor(std::unique_ptr<X11Connection> connection)
    : m_connection(std::move(connection))
{
    Display *display = m_connection->display();
    const int screen = DefaultScreen(display);
    // On screen 0 this names the selection "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    m_selection = XInternAtom(display, name.constData(), False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &m_xfixesEventBase, &errorBase)) {
        int major = 5, minor = 0;
        XFixesQueryVersion(display, &major, &minor);
        XFixesSelectSelectionInput(display, RootWindow(display, screen), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
    } else {
        m_xfixesEventBase = -1; // the answer at start-up is then the answer for good
    }
    m_running = readOwner();
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Compositor::readEvents);
    XFlush(display);
}

X11Compositor::~X11Compositor() = default;

bool X11Compositor::readOwner() const
{
    return XGetSelectionOwner(m_connection->display(), m_selection) != None;
}

void X11Compositor::readEvents()
{
    Display *display = m_connection->display();
    bool ownerMayHaveChanged = false;
    // XPending also pulls in what the socket holds, so the loop drains everything; events other
    // than XFixes selection notices are read and dropped.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (m_xfixesEventBase >= 0 && event.type == m_xfixesEventBase + XFixesSelectionNotify)
            ownerMayHaveChanged = true;
    }
    if (!ownerMayHaveChanged)
        return;
    // One owner query per wake-up, however many notices arrived in the batch.
    const bool running = readOwner();
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}
