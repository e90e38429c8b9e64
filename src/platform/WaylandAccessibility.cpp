#include "platform/WaylandAccessibility.h"

#include "core/Log.h"
#include "platform/RoutingKeySynthesizer.h"

WaylandAccessibility::WaylandAccessibility(const RoutingKeySynthesizer &keys)
    : m_keys(keys)
{
}

bool WaylandAccessibility::isTrusted()
{
    return m_keys.typesIntoNativeWindows();
}

bool WaylandAccessibility::requestTrust()
{
    const bool trusted = isTrusted();
    if (!trusted)
        qCWarning(lcAccessibility) << "Cannot type the paste keystroke into Wayland windows: the compositor offers "
                                      "neither a virtual keyboard nor fake input, and no RemoteDesktop portal answers";
    return trusted;
}
