#include "platform/X11SelectionWatch.h"

#include "platform/X11Connection.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

std::unique_ptr<X11SelectionWatch> X11SelectionWatch::create(const char *selection)
{
    auto connection = X11Connection::open(nullptr);
    if (!connection)
        return nullptr;
    Display *display = connection->display();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        return nullptr;
    int major = 5, minor = 0;
    XFixesQueryVersion(display, &major, &minor);
    const Atom atom = XInternAtom(display, selection, False);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), atom, XFixesSetSelectionOwnerNotifyMask);
    XFlush(display);
    return std::unique_ptr<X11SelectionWatch>(new X11SelectionWatch(std::move(connection), eventBase));
}

X11SelectionWatch::X11SelectionWatch(std::unique_ptr<X11Connection> connection, int xfixesEventBase)
    : m_connection(std::move(connection))
    , m_xfixesEventBase(xfixesEventBase)
{
    m_notifier = new QSocketNotifier(ConnectionNumber(m_connection->display()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11SelectionWatch::readEvents);
}

X11SelectionWatch::~X11SelectionWatch() = default;

void X11SelectionWatch::readEvents()
{
    Display *display = m_connection->display();
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        m_taken = m_taken || event.type == m_xfixesEventBase + XFixesSelectionNotify;
    }
    if (!m_taken)
        return;
    m_notifier->setEnabled(false);
    Q_EMIT taken();
}
