#pragma once

#include <QString>

#include <optional>

struct _XDisplay;

// Catches the X protocol errors of one connection while it lives, instead of Xlib's default
// handler, which ends the process (a key combination another client holds answers BadAccess).
// Errors of other connections go on to the handler that was installed before.
class X11ErrorTrap final
{
public:
    explicit X11ErrorTrap(_XDisplay *display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // Waits until the server has answered every request sent so far, then gives the first
    // error it reported since the trap was set, as text ("BadAccess (...)").
    std::optional<QString> sync();

private:
    _XDisplay *m_display;
};
