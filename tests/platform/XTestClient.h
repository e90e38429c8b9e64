#pragma once

#include <QPoint>
#include <QStringList>

struct _XDisplay;

// A second X client for the X11 tests: types and moves the pointer through XTEST as a person at
// the keyboard and mouse would, holds grabs of its own, and tells when the server has delivered
// everything typed so far.
// Keys are named by their keysym names ("Super_L", "v"). Xlib stays inside the .cpp file, away
// from the Qt headers of the tests.
class XTestClient final
{
public:
    XTestClient();
    ~XTestClient();
    XTestClient(const XTestClient &) = delete;
    XTestClient &operator=(const XTestClient &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    void press(const QStringList &keys);   // down in order
    void release(const QStringList &keys); // up in reverse order
    void type(const QStringList &keys);    // press, then release

    // The pointer, in screen coordinates of the default screen. Buttons: 1 left, 2 middle,
    // 3 right.
    void movePointer(const QPoint &position);
    QPoint pointerPosition() const;
    void pressButton(unsigned button = 1);
    void releaseButton(unsigned button = 1);
    // Moves there, then presses and releases the button: a single click, even right after a
    // click at the same spot (it waits out the double-click interval then).
    void click(const QPoint &position, unsigned button = 1);

    // Types a key only this client grabs and waits for its delivery, then lets the main loop
    // run: whatever the server sent other clients before has been read by then.
    bool settle();

    // Gives the keyboard focus to the viewable window of another client whose title (WM_NAME)
    // is `title`, as a window manager would when it is clicked; false while there is none.
    bool focusWindowTitled(const QString &title);

    // Sets or clears CapsLock and NumLock as the keyboard's locked modifiers.
    void lockModifiers(bool capsLock, bool numLock);
    // Auto-repeat timing of the keyboard, in milliseconds; restored when the client closes.
    void setAutoRepeat(unsigned delay, unsigned interval);

    // Passive grabs on the root window, as another application holding a hotkey would.
    // `modifiers`: any of "Super", "Shift", "Control", "Alt", "Lock", "Mod2".
    // grab() returns false when the server refused it (another client holds the combination).
    bool grab(const QString &key, const QStringList &modifiers);
    void ungrab(const QString &key, const QStringList &modifiers);

private:
    _XDisplay *m_display = nullptr;
    unsigned char m_sentinel = 0;
    unsigned m_repeatDelay = 0;
    unsigned m_repeatInterval = 0;
};
