#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

struct _XDisplay;

// The desktop around the application's windows, as another X client sees and shapes it: the
// root window's colour, a pretend compositing manager that owns "_NET_WM_CM_S0", and, the way a
// window manager's pager would, which desktop a window is on and which desktop is shown.
// Xlib stays inside the .cpp file, away from the Qt headers of the tests.
class XDesktop final
{
public:
    // On `displayName`, or on $DISPLAY when it is empty.
    explicit XDesktop(const QString &displayName = QString());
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
    // What `window` covers on the screen, in root coordinates: the window itself together with
    // the frame a window manager has put it in (its ancestor just below the root window).
    QRect coveredArea(quint64 window) const;

    // An EWMH window manager runs (it has set _NET_SUPPORTING_WM_CHECK on the root window).
    bool hasWindowManager() const;
    int desktopCount() const;
    std::optional<unsigned long> currentDesktop() const;
    // Asks the window manager to show desktop `desktop`.
    void switchToDesktop(unsigned long desktop);
    // The window's _NET_WM_DESKTOP (0xFFFFFFFF: every desktop).
    std::optional<unsigned long> desktopOf(unsigned long window) const;
    // Mapped, and every ancestor mapped: on the screen of the current desktop.
    bool isViewable(unsigned long window) const;
    // The window the window manager says has the focus (_NET_ACTIVE_WINDOW), or 0.
    unsigned long activeWindow() const;
    // Whether the server's input focus is in `window`, in a window inside it or on its frame.
    bool hasInputFocus(unsigned long window) const;
    // Whether the window manager lists `state` ("_NET_WM_STATE_FULLSCREEN") in its _NET_WM_STATE.
    bool hasState(unsigned long window, const char *state) const;
    // The managed windows, bottom to top, as the window manager lists them (_NET_CLIENT_LIST_STACKING).
    QList<unsigned long> clientStacking() const;
    // Whether the server shows `window` above `other`: its top-level window (with its frame)
    // comes later among the root window's children.
    bool isStackedAbove(unsigned long window, unsigned long other) const;

private:
    std::optional<unsigned long> cardinal(unsigned long window, const char *property) const;
    QList<unsigned long> values(unsigned long window, const char *property) const;
    // The ancestor of `window` just below the root window (the window itself when it has no frame).
    unsigned long topLevelOf(unsigned long window) const;

    _XDisplay *m_display = nullptr;
    unsigned long m_owner = 0;
};
