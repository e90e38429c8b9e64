#pragma once

#include <QString>

#include <optional>

struct _XDisplay;

// Looks at windows on an X display the way a window manager's pager would: which desktop a
// window is on, whether it is viewable, and switches the current desktop.
// Xlib stays inside the .cpp file, away from the Qt headers of the tests.
class XDesktopProbe final
{
public:
    explicit XDesktopProbe(const QString &displayName);
    ~XDesktopProbe();
    XDesktopProbe(const XDesktopProbe &) = delete;
    XDesktopProbe &operator=(const XDesktopProbe &) = delete;

    bool isOpen() const { return m_display != nullptr; }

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

private:
    std::optional<unsigned long> cardinal(unsigned long window, const char *property) const;

    _XDisplay *m_display = nullptr;
};
