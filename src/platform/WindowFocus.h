#pragma once

#include <QtGlobal>

// The desktop's keyboard focus as a window system sees it: which window has it now, and how to
// hand it to a window of another application again, through the window manager when one runs.
// Window ids are the window system's own (X11 window ids); 0 stands for none.
//
// Every component reaches the same instance through WindowFocus::shared(). Unit tests install a
// fake with WindowFocus::setShared() and restore the real one by passing nullptr.
class WindowFocus
{
public:
    virtual ~WindowFocus() = default;

    static WindowFocus &shared();
    static void setShared(WindowFocus *focus);

    // The window that holds the focus, or 0 when none does (the focus follows the pointer, or
    // the platform does not say).
    virtual quint64 activeWindow() = 0;
    // Gives the focus to `window`; false when the window is gone or not on screen.
    virtual bool activate(quint64 window) = 0;

protected:
    WindowFocus() = default;
    WindowFocus(const WindowFocus &) = delete;
    WindowFocus &operator=(const WindowFocus &) = delete;
};
