#pragma once

#include <QtGlobal>

// The desktop's keyboard focus as a window system sees it: which window has it now, and how to
// hand it to a window of another application again, through the window manager when one runs.
// Window ids are the window system's own (X11 window ids); 0 stands for none.
//
// Our windows' focus hand-back reads it through WindowFocus::shared(): the one of the
// AppServices alive now (a test puts a fake in the PlatformParts of its own).
class WindowFocus
{
public:
    virtual ~WindowFocus() = default;

    static WindowFocus &shared();

    // The window that holds the focus, or 0 when none does (the focus follows the pointer, or
    // the platform does not say).
    virtual quint64 activeWindow() = 0;
    // Gives the focus to `window`; false when the window is gone or not on screen.
    virtual bool activate(quint64 window) = 0;
    // Whether `window` is in the window manager's fullscreen state; false where the platform
    // does not say.
    virtual bool isFullscreen(quint64 window)
    {
        Q_UNUSED(window);
        return false;
    }

protected:
    WindowFocus() = default;
    WindowFocus(const WindowFocus &) = delete;
    WindowFocus &operator=(const WindowFocus &) = delete;
};
