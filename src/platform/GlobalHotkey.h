#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// Modifier bits of a hotkey combination. The values are the ones hotkey texts have always been
// reported with in the log lines ("Command + Shift + V" -> 768).
namespace HotkeyModifier {
inline constexpr quint32 Command = 0x100;
inline constexpr quint32 Shift = 0x200;
inline constexpr quint32 Option = 0x800;
inline constexpr quint32 Control = 0x1000;
} // namespace HotkeyModifier

struct HotkeyCombination {
    quint32 keysym = 0;    // the key's unshifted symbol
    quint32 modifiers = 0; // HotkeyModifier bits
};

// The system-wide key combination, held for the whole desktop session whichever window has the
// focus. A press of the grabbed combination emits pressed() on the main thread, once per press:
// holding the keys down does not repeat it.
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    ~GlobalHotkey() override = default;

    // Connects to the source of key presses. Returns why that failed, or nothing.
    virtual std::optional<QString> installHandler() = 0;
    // Ungrabs and disconnects; harmless when nothing is installed.
    virtual void removeHandler() = 0;

    // Takes the combination (after installHandler()). Returns why that failed (for example
    // another application holds it), or nothing; a failed grab leaves nothing grabbed.
    virtual std::optional<QString> grab(const HotkeyCombination &combination) = 0;
    // Releases the grabbed combination; harmless when nothing is grabbed.
    virtual void ungrab() = 0;

signals:
    void pressed();
};
