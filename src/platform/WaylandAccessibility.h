#pragma once

#include "platform/Accessibility.h"

#include <memory>

class RoutingKeySynthesizer;

// Trust in a Wayland session: a way to type into native windows exists (the compositor's
// virtual keyboard or fake input, or the RemoteDesktop portal). XTEST alone reaches only the
// X11 windows, so without one the item stays on the clipboard and the user is told why. Once
// the compositor is lost and XTEST types every stroke, trust is what `x11` says of XTEST.
class WaylandAccessibility final : public Accessibility
{
public:
    WaylandAccessibility(const RoutingKeySynthesizer &keys, std::unique_ptr<Accessibility> x11);
    ~WaylandAccessibility() override;

    bool isTrusted() override;
    bool requestTrust() override;

private:
    const RoutingKeySynthesizer &m_keys;
    std::unique_ptr<Accessibility> m_x11;
};
