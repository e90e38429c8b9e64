#pragma once

#include <QStringList>

struct _XDisplay;

// A plain X window of another client that holds the keyboard focus and records the key events
// it receives, as "down Control_L", "up v" (with "+Control" when Control was held).
class XFocusWindow final
{
public:
    XFocusWindow();
    ~XFocusWindow();
    XFocusWindow(const XFocusWindow &) = delete;
    XFocusWindow &operator=(const XFocusWindow &) = delete;

    // Maps the window and gives it the focus; false when the server never showed it.
    bool showFocused();
    // The server's keyboard focus is on this window now.
    bool hasFocus() const;
    // Runs the main loop until `count` key events have arrived (or 5 s passed).
    QStringList waitForKeyEvents(int count);

private:
    void readEvents();

    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    bool m_mapped = false;
    QStringList m_keyEvents;
};
