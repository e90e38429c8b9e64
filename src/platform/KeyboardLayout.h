#pragma once

#include <QtGlobal>

#include <optional>

// What the keyboard's keys are labelled with when no modifier is held: the key recorder names a
// key by it, so Shift+1 is recorded as "1", not as "!".
namespace KeyboardLayout {

// The keysym in the first group and level of the hardware key code of a key event (Qt's
// nativeScanCode on X11). Empty when the application does not run on X11, the code is 0 (a
// synthesised event) or the key has no symbol.
std::optional<quint32> unshiftedKeysym(quint32 nativeScanCode);

} // namespace KeyboardLayout
