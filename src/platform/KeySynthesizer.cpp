#include "platform/KeySynthesizer.h"

#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// Terminal emulators, by either of their X11 class names or their Wayland app id, in lower
// case. Each pastes the selection on Shift+Insert; none pastes on Ctrl+V.
const char *const kTerminalClasses[] = {
    "alacritty", "aterm", "com.mitchellh.ghostty", "contour", "cool-retro-term", "deepin-terminal",
    "eterm", "foot", "footclient", "ghostty", "gnome-terminal", "gnome-terminal-server", "guake",
    "io.elementary.terminal", "kgx", "kitty", "konsole", "kterm", "lilyterm", "lxterminal",
    "mate-terminal", "mlterm", "org.gnome.console", "org.gnome.ptyxis", "org.gnome.terminal",
    "org.kde.konsole", "org.kde.yakuake", "org.wezfurlong.wezterm", "ptyxis", "qterminal", "roxterm", "rxvt",
    "rxvt-unicode", "sakura", "st", "st-256color", "terminator", "terminix", "terminology",
    "termite", "tilda", "tilix", "urxvt", "uxterm", "wezterm",
    "xfce4-terminal", "xterm", "yakuake",
};

bool isTerminalName(const QString &name)
{
    const QString lower = name.toLower();
    return std::any_of(std::begin(kTerminalClasses), std::end(kTerminalClasses),
                       [&lower](const char *terminal) { return lower == QLatin1String(terminal); });
}

} // namespace

KeySynthesizer::~KeySynthesizer() = default;

bool KeySynthesizer::isTerminalEmulator(const WindowClass &windowClass)
{
    return isTerminalName(windowClass.instanceName) || isTerminalName(windowClass.className);
}

KeySynthesizer::Shortcut KeySynthesizer::shortcutFor(const std::optional<WindowClass> &windowClass)
{
    return windowClass && isTerminalEmulator(*windowClass) ? Shortcut::ShiftInsert : Shortcut::ControlV;
}

void KeySynthesizer::whenFocusReturns(std::chrono::milliseconds, std::function<void()> ready)
{
    ready();
}

void KeySynthesizer::sendPaste(Shortcut shortcut, Report report)
{
    const bool down = postPasteKeyDown(shortcut);
    if (report)
        report(Stroke::KeyDown, down);
    // The key-up follows in either case; a half-pressed stroke has already been undone.
    QTimer::singleShot(m_keyUpDelay, this, [this, report = std::move(report)] {
        const bool up = postPasteKeyUp();
        if (report)
            report(Stroke::KeyUp, up);
    });
}
