#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// Listens to the key presses of the whole desktop session without taking them from anyone: each
// press still reaches the focused application, and a key another client has grabbed still
// reaches that client, unchanged. The key recorder watches with it while it records.
class KeyTap
{
public:
    // The key's unshifted symbol and the modifiers held with it (HotkeyModifier bits).
    using Listener = std::function<void(quint32 keysym, quint32 modifiers)>;

    virtual ~KeyTap() = default;

    // Starts listening; `listener` runs on the main loop for every key press from then on.
    // Returns why listening is impossible (no X server, no XInput 2), or nothing.
    virtual std::optional<QString> start(Listener listener) = 0;
    // Stops listening; harmless when not started. Safe to call from inside the listener.
    virtual void stop() = 0;
};
