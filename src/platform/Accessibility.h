#pragma once

#include <memory>

// Whether this process may type into other applications (the synthesised paste keystroke).
class Accessibility
{
public:
    virtual ~Accessibility() = default;

    // Asks without showing anything to the user.
    virtual bool isTrusted() = 0;
    // Asks, and where trust is something the user grants, asks the system to request it from
    // the user. Returns whether the process is trusted now.
    virtual bool requestTrust() = 0;
};
