/*
 * Forwards every hotkey call to two hotkey sources and relays a press from either one as its own
 * pressed signal.
 */
#include "platform/CombinedGlobalHotkey.h"

CombinedGlobalHotkey::CombinedGlobalHotkey(std::unique_ptr<GlobalHotkey> primary, std::unique_ptr<GlobalHotkey> secondary)
    : m_primary(std::move(primary))
    , m_secondary(std::move(secondary))
{
    connect(m_primary.get(), &GlobalHotkey::pressed, this, &GlobalHotkey::pressed);
    connect(m_secondary.get(), &GlobalHotkey::pressed, this, &GlobalHotkey::pressed);
}

CombinedGlobalHotkey::~CombinedGlobalHotkey() = default;

std::optional<QString> CombinedGlobalHotkey::installHandler()
{
    // The secondary's result is dropped; only the primary's error reaches the caller.
    m_secondary->installHandler();
    return m_primary->installHandler();
}

void CombinedGlobalHotkey::removeHandler()
{
    m_primary->removeHandler();
    m_secondary->removeHandler();
}

std::optional<QString> CombinedGlobalHotkey::grab(const HotkeyCombination &combination)
{
    m_secondary->grab(combination);
    const auto error = m_primary->grab(combination);
    // Undoes the secondary's grab, so after a failure neither source holds the combination.
    if (error)
        m_secondary->ungrab();
    return error;
}

void CombinedGlobalHotkey::ungrab()
{
    m_primary->ungrab();
    m_secondary->ungrab();
}
