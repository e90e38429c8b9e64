#pragma once

#include <QStringView>

// The number of user-perceived characters (extended grapheme clusters) in a text: "é" written
// as "e" + combining accent, a flag or a family emoji each count as one. Length rules that the
// user reads as "at least 6 characters" are measured with this, not with UTF-16 units.
qsizetype graphemeCount(QStringView text);
