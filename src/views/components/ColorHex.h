#pragma once

#include <QColor>
#include <QStringView>

// Every themed colour of the application is written as hexadecimal text and made here.
//
// Characters that are neither letters nor digits are trimmed from both ends ("#1E1E2E",
// " 1E1E2E " and "1E1E2E" are the same colour). The number of characters left chooses the form:
//   3 - RGB, one digit per channel (times 17):  "#FFF"      -> opaque white
//   6 - RRGGBB:                                 "#1E1E2E"
//   8 - AARRGGBB, alpha first:                  "#80FF0000" -> red at 128/255
// The digits are read as one hexadecimal number up to the first non-digit (none read = 0, so
// "#GGGGGG" is opaque black). Any other length yields the marker colour red 1, green 1, blue 0,
// alpha 1 (out of 255) - nearly invisible, never a failure.
QColor colorFromHex(QStringView text);
