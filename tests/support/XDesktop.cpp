#include "XDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

XDesktop::XDesktop()
    : m_display(XOpenDisplay(nullptr))
{
}

XDesktop::~XDesktop()
{
    if (!m_display)
        return;
    releaseCompositorSelection();
    XCloseDisplay(m_display);
}

void XDesktop::setRootColor(quint32 color)
{
    const Window root = DefaultRootWindow(m_display);
    XSetWindowBackground(m_display, root, color & 0xFFFFFF); // a 24-bit TrueColor visual
    XClearWindow(m_display, root);
    XSync(m_display, False);
}

void XDesktop::claimCompositorSelection()
{
    if (m_owner)
        return;
    m_owner = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "_NET_WM_CM_S0", False), m_owner, CurrentTime);
    XSync(m_display, False);
}

void XDesktop::releaseCompositorSelection()
{
    if (!m_owner)
        return;
    XDestroyWindow(m_display, m_owner); // the selection goes with its owner
    m_owner = 0;
    XSync(m_display, False);
}

quint32 XDesktop::screenPixel(int x, int y) const
{
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return quint32(0xFF000000u | (pixel & 0xFFFFFF));
}

QPoint XDesktop::windowOrigin(quint64 window) const
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, Window(window), DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
}
