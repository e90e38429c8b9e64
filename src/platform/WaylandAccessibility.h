#pragma once

#include "platform/Accessibility.h"

class RoutingKeySynthesizer;

// Trust in a Wayland session: a way to type into native windows exists (the compositor's
// virtual keyboard or fake input, or the RemoteDesktop portal). XTEST alone reaches only the
// X11 windows, so without one the item stays on the clipboard and the user is told why.
class WaylandAccessibility final : public Accessibility
{
public:
    explicit WaylandAccessibility(const RoutingKeySynthesizer &keys);

    bool isTrusted() override;
    bool requestTrust() override;

private:
    const RoutingKeySynthesizer &m_keys;
};
