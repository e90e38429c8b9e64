#pragma once

#include "platform/Accessibility.h"

#include <QString>

#include <optional>

// Trusted when the X server offers the XTEST extension, through which the paste keystroke is
// typed. There is no permission to ask the user for: a request logs why typing is unavailable.
class X11Accessibility final : public Accessibility
{
public:
    bool isTrusted() override;
    bool requestTrust() override;

private:
    // Nothing when trusted, otherwise the reason.
    std::optional<QString> distrustReason() const;
};
