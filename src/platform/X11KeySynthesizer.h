#pragma once

#include "platform/KeySynthesizer.h"

#include <QList>

class X11Connection;

// The paste shortcut through the XTEST extension, and the focused window's WM_CLASS, on a
// connection of its own (opened on first use).
class X11KeySynthesizer final : public KeySynthesizer
{
    Q_OBJECT

public:
    X11KeySynthesizer();
    ~X11KeySynthesizer() override;

    std::optional<WindowClass> focusedWindowClass() override;
    // Whether an X11 window holds the keyboard focus. Under XWayland the server's focus is
    // nowhere while a native window has it, or on the window manager's placeholder (KWin).
    bool x11WindowHasFocus();

protected:
    bool postPasteKeyDown(Shortcut shortcut) override;
    bool postPasteKeyUp() override;

private:
    bool ensureConnection();
    bool ensureXTest();
    bool releasePressedKeys();

    std::unique_ptr<X11Connection> m_connection;
    QList<unsigned> m_pressed; // keycodes down, in the order they went down
};
