#pragma once

#include "platform/GlobalHotkey.h"

#include <memory>

// Two sources of the same hotkey, a press of either reported: under Wayland the X11 grab sees
// the keys while an X11 window has the focus, the desktop's shortcut portal (where it binds)
// while a native one has it. The first one's outcome is the one reported (the portal's comes
// later and reports itself); when its grab fails, neither holds the combination.
class CombinedGlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT

public:
    CombinedGlobalHotkey(std::unique_ptr<GlobalHotkey> primary, std::unique_ptr<GlobalHotkey> secondary);
    ~CombinedGlobalHotkey() override;

    std::optional<QString> installHandler() override;
    void removeHandler() override;
    std::optional<QString> grab(const HotkeyCombination &combination) override;
    void ungrab() override;

    GlobalHotkey &primary() const { return *m_primary; }
    GlobalHotkey &secondary() const { return *m_secondary; }

private:
    std::unique_ptr<GlobalHotkey> m_primary;
    std::unique_ptr<GlobalHotkey> m_secondary;
};
