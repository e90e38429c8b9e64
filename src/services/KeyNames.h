#pragma once

#include <QStringView>
#include <QtGlobal>

#include <span>

// One key of a hotkey text. The same table serves the hotkey parser (which matches names in any
// letter case) and the key recorder (which writes `name` as it stands).
struct KeyName {
    QStringView name;  // as the recorder writes it: "V", "7", "Return", "="
    quint16 keyCode;   // the virtual key code hotkey texts are numbered by in the log lines
    quint32 keysym;    // the X keysym of the key's unshifted symbol
};

namespace KeyNames {

// The 56 keys: letters, digits, nine named keys and eleven punctuation characters. No function
// keys, no keypad keys.
std::span<const KeyName> all();

// Lookups; nullptr when the table has no such key.
const KeyName *find(QStringView name); // any letter case: "v", "V", "return", "RETURN"
const KeyName *forKeyCode(quint16 keyCode);
const KeyName *forKeysym(quint32 keysym);

} // namespace KeyNames
