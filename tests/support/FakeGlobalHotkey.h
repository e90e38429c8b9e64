#pragma once

#include "platform/GlobalHotkey.h"

#include <QList>

#include <optional>

namespace TestSupport {

// Keeps the grabbed combination in memory; press() acts as the desktop would for it.
class FakeGlobalHotkey final : public GlobalHotkey
{
public:
    std::optional<QString> installHandler() override
    {
        ++installs;
        if (installError)
            return installError;
        installed = true;
        return std::nullopt;
    }
    void removeHandler() override
    {
        ungrab();
        installed = false;
    }
    std::optional<QString> grab(const HotkeyCombination &combination) override
    {
        grabs << combination;
        if (grabError)
            return grabError;
        grabbed = combination;
        return std::nullopt;
    }
    void ungrab() override { grabbed.reset(); }

    // Reports a press when the combination is the grabbed one, as the real backend does.
    void press(const HotkeyCombination &combination)
    {
        if (installed && grabbed && grabbed->keysym == combination.keysym
            && grabbed->modifiers == combination.modifiers)
            Q_EMIT pressed();
    }

    std::optional<QString> installError;
    std::optional<QString> grabError;
    int installs = 0;
    bool installed = false;
    QList<HotkeyCombination> grabs; // every grab asked for, refused ones included
    std::optional<HotkeyCombination> grabbed;
};

} // namespace TestSupport
