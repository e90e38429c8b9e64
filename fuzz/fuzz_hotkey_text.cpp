// A hotkey text as "settings.json" may hold it (hand-edited included).
#include "FuzzInput.h"

#include "services/HotkeyService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const HotkeyService::ParsedHotkey parsed = HotkeyService::parseHotkey(FuzzInput::text(data, size));
    // A key is only ever one of the table's; never a made-up code.
    if (parsed.key)
        FuzzInput::require(KeyNames::forKeyCode(parsed.key->keyCode) == parsed.key);
    return 0;
}
