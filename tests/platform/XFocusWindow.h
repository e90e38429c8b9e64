#pragma once

#include <QString>
#include <QStringList>

struct _XDisplay;

// A plain X window of another client that holds the keyboard focus and records the key events
// it receives, as "down Control_L", "up v" (with "+Control" or "+Shift" when that modifier was
// held). It may name a class (WM_CLASS), as applications do, and hold an inner window.
class XFocusWindow final
{
public:
    // Where the server's keyboard focus goes.
    enum class Focus {
        Window,        // the window itself
        InnerWindow,   // a window inside it, as a toolkit's widget would take it
        FollowPointer, // PointerRoot, with the pointer over the window
        InputOnlyInner, // an input-only window inside it, as a toolkit's focus window (GTK's)
        // Away from it, on an unmanaged input-only window on the root: where a window manager
        // parks the focus while no X11 window may have it (KWin, a native window active).
        Placeholder,
    };

    // Empty names: the window sets no WM_CLASS.
    explicit XFocusWindow(const QString &instanceName = {}, const QString &className = {});
    ~XFocusWindow();
    XFocusWindow(const XFocusWindow &) = delete;
    XFocusWindow &operator=(const XFocusWindow &) = delete;

    // Maps the window and gives it the focus; false when the server never showed it.
    bool showFocused(Focus focus = Focus::Window);
    // The server's keyboard focus is on this window now.
    bool hasFocus() const;
    // Runs the main loop until `count` key events have arrived (or 5 s passed).
    QStringList waitForKeyEvents(int count);

private:
    void readEvents();

    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_inner = 0;
    unsigned long m_inputOnly = 0; // of InputOnlyInner or Placeholder
    bool m_mapped = false;
    QStringList m_keyEvents;
};
