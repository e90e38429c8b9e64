#pragma once

#include "platform/Accessibility.h"

namespace TestSupport {

// Not trusted unless told otherwise; counts the requests that would show the system's prompt.
class FakeAccessibility final : public Accessibility
{
public:
    bool isTrusted() override { return trusted; }
    bool requestTrust() override
    {
        ++promptRequests;
        return trusted;
    }

    bool trusted = false;
    int promptRequests = 0;
};

} // namespace TestSupport
