/*
 * Opens and owns private Xlib connections. open refuses unless Qt runs on the xcb platform and
 * gives the reason through the optional error text; the destructor closes the display, so a
 * connection lasts exactly as long as its unique_ptr.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

std::unique_ptr<X11Connection> X11Connection::open(QString *error)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (error)
            *error = QStringLiteral("not running on X11 (platform %1)").arg(QGuiApplication::platformName());
        return nullptr;
    }
    // XOpenDisplay(nullptr) uses DISPLAY, which can differ from the display Qt was given.
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        if (error)
            *error = QStringLiteral("cannot open X display \"%1\"").arg(qEnvironmentVariable("DISPLAY"));
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

QByteArray X11Connection::qtDisplayName()
{
    // Without a QGuiApplication or its X11 interface, this falls back to DISPLAY.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        return QByteArray(XDisplayString(x11->display()));
    return qgetenv("DISPLAY");
}

X11Connection::X11Connection(Display *display)
    : m_display(display)
{
}

X11Connection::~X11Connection()
{
    XCloseDisplay(m_display);
}

bool X11Connection::hasXTest() const
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
}
