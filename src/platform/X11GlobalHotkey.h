#pragma once

#include "platform/GlobalHotkey.h"

#include <QList>

#include <memory>

class QSocketNotifier;
class X11Connection;

// The global hotkey on X11: a passive grab of the key on the root window, for the combination's
// modifiers alone and with CapsLock and NumLock added (both change the modifier state the server
// compares), read on a connection of our own through a socket notifier on the main loop.
class X11GlobalHotkey final : public GlobalHotkey
{
public:
    X11GlobalHotkey();
    ~X11GlobalHotkey() override;

    std::optional<QString> installHandler() override;
    void removeHandler() override;
    std::optional<QString> grab(const HotkeyCombination &combination) override;
    void ungrab() override;

private:
    void readEvents();

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned m_keycode = 0; // 0: nothing grabbed (no X key has code 0)
    QList<unsigned> m_grabbedModifiers;
    bool m_detectableAutoRepeat = false;
    bool m_keyHeld = false;
};
