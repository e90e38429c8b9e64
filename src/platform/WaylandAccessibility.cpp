/*
 * Decides trust from the routes the key synthesizer has: typing through X11 only defers to the
 * XTEST object (none means untrusted), otherwise a native route must exist.
 */
#include "platform/WaylandAccessibility.h"

#include "core/Log.h"
#include "platform/RoutingKeySynthesizer.h"

WaylandAccessibility::WaylandAccessibility(const RoutingKeySynthesizer &keys, std::unique_ptr<Accessibility> x11)
    : m_keys(keys)
    , m_x11(std::move(x11))
{
}

WaylandAccessibility::~WaylandAccessibility() = default;

bool WaylandAccessibility::isTrusted()
{
    if (m_keys.typesThroughX11Only())
        return m_x11 && m_x11->isTrusted();
    return m_keys.typesIntoNativeWindows();
}

bool WaylandAccessibility::requestTrust()
{
    if (m_keys.typesThroughX11Only())
        return m_x11 && m_x11->requestTrust();
    // No native trust is asked for: the answer is only reported, with a warning on every failing
    // call.
    const bool trusted = isTrusted();
    if (!trusted)
        qCWarning(lcAccessibility) << "Cannot type the paste keystroke into Wayland windows: the compositor offers "
                                      "neither a virtual keyboard nor fake input, and no RemoteDesktop portal answers";
    return trusted;
}
