#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Types the paste shortcut of whatever window holds the keyboard focus: the key-down at once,
// the key-up a moment later on the main loop, as a person would press it. Every key that went
// down is released, also when the rest of the stroke fails.
//
// Which shortcut pastes depends on the application: Ctrl+V almost everywhere, but terminal
// emulators keep Ctrl+V for the program they run (a shell takes it as "insert the next key
// literally") and paste the selection on Shift+Insert. The focused window's class tells them
// apart.
class KeySynthesizer : public QObject
{
    Q_OBJECT

public:
    enum class Stroke { KeyDown, KeyUp };
    enum class Shortcut { ControlV, ShiftInsert };
    Q_ENUM(Shortcut)
    // The two names a window gives itself (X11 WM_CLASS), as in "xterm" / "XTerm".
    struct WindowClass
    {
        QString instanceName;
        QString className;

        friend bool operator==(const WindowClass &, const WindowClass &) = default;
    };
    // Told after each half of the stroke whether it reached the server.
    using Report = std::function<void(Stroke stroke, bool posted)>;

    static constexpr std::chrono::milliseconds kDefaultKeyUpDelay{20};

    ~KeySynthesizer() override;

    // The class of the window that holds the keyboard focus (of the nearest enclosing window
    // that names one); nullopt when no window has the focus or none names a class.
    virtual std::optional<WindowClass> focusedWindowClass() = 0;

    // Shift+Insert for a terminal emulator, Ctrl+V for everything else (no class included).
    static Shortcut shortcutFor(const std::optional<WindowClass> &windowClass);
    static bool isTerminalEmulator(const WindowClass &windowClass);
    Shortcut shortcutForFocusedWindow() { return shortcutFor(focusedWindowClass()); }

    // Posts the key-down now and the key-up after keyUpDelay(). Keys still down when the
    // synthesizer goes away are released then.
    void sendPaste(Shortcut shortcut, Report report = {});

    // Where a window of ours may take the focus while it is up (a compositor that focuses every
    // new window), the paste waits until the focus is back on the window the user was typing
    // in: rememberFocusedWindow() is called as the popup comes up, and whenFocusReturns() calls
    // `ready` once that window has the focus again, or after `timeout`. Here: at once.
    virtual void rememberFocusedWindow() {}
    virtual void whenFocusReturns(std::chrono::milliseconds timeout, std::function<void()> ready);

    std::chrono::milliseconds keyUpDelay() const { return m_keyUpDelay; }
    void setKeyUpDelay(std::chrono::milliseconds delay) { m_keyUpDelay = delay; }

protected:
    // The router hands each stroke to the synthesizer that reaches the focused window.
    friend class RoutingKeySynthesizer;

    KeySynthesizer() = default;
    // Presses the shortcut's keys (modifier first); false when they could not all be pressed,
    // in which case the ones that went down are released again at once.
    virtual bool postPasteKeyDown(Shortcut shortcut) = 0;
    // Releases what postPasteKeyDown() pressed, in reverse order; false when nothing was down
    // or the release could not be sent.
    virtual bool postPasteKeyUp() = 0;

private:
    std::chrono::milliseconds m_keyUpDelay = kDefaultKeyUpDelay;
};
