#pragma once

#include <QPoint>

struct _XDisplay;

// The desktop around the application's windows, as another X client sees and shapes it: the
// root window's colour, and a pretend compositing manager that owns "_NET_WM_CM_S0".
class XDesktop final
{
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Paints the root window (what shows where no window is) in `color`.
    void setRootColor(quint32 color);
    // Takes or gives up the compositing-manager selection of screen 0.
    void claimCompositorSelection();
    void releaseCompositorSelection();
    // The pixel the server shows at `x`, `y` of the screen (root coordinates).
    quint32 screenPixel(int x, int y) const;
    // Where the server shows the top-left corner of `window`, in root coordinates.
    QPoint windowOrigin(quint64 window) const;

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_owner = 0;
};
