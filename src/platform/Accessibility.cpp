/*
 * Always yields the X11 implementation, whatever platform Qt is running on.
 */
#include "platform/Accessibility.h"

#include "platform/X11Accessibility.h"

std::unique_ptr<Accessibility> Accessibility::createDefault()
{
    return std::make_unique<X11Accessibility>();
}
