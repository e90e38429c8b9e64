#pragma once

#include "platform/WindowFocus.h"

#include <QList>

#include <memory>

class X11Connection;

// The focus on X11, on a connection of our own. With an EWMH window manager the focused window
// is the root's "_NET_ACTIVE_WINDOW" and the focus is handed by asking the manager to activate
// the window (the way task bars do); without one it is the server's input focus, set directly.
class X11WindowFocus final : public WindowFocus
{
public:
    // nullptr when the display cannot be opened.
    static X11WindowFocus *create();
    ~X11WindowFocus() override;

    quint64 activeWindow() override;
    bool activate(quint64 window) override;
    bool isFullscreen(quint64 window) override;

private:
    explicit X11WindowFocus(std::unique_ptr<X11Connection> connection);
    bool hasWindowManager();
    // The 32-bit values of `window`'s `property` of `type` (at most `most`); none when it is
    // missing, of another type, or the window is gone.
    QList<unsigned long> propertyValues(unsigned long window, unsigned long property, unsigned long type, long most);
    unsigned long windowProperty(unsigned long window, unsigned long property);

    std::unique_ptr<X11Connection> m_connection;
    unsigned long m_activeWindowAtom = 0;
    unsigned long m_wmCheckAtom = 0;
    unsigned long m_stateAtom = 0;
    unsigned long m_fullscreenAtom = 0;
};
