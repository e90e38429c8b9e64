#include "platform/KeyTap.h"

#include "platform/X11KeyTap.h"

std::unique_ptr<KeyTap> KeyTap::createDefault()
{
    // X11KeyTap itself reports a missing X display when it is started.
    return std::make_unique<X11KeyTap>();
}
