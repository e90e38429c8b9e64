#include "platform/GlobalHotkey.h"

#include "platform/X11GlobalHotkey.h"

std::unique_ptr<GlobalHotkey> GlobalHotkey::createDefault()
{
    // X11GlobalHotkey itself reports a missing X display when its handler is installed.
    return std::make_unique<X11GlobalHotkey>();
}
