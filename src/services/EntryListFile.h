#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QList>

// The form both local stores keep: a compact JSON array of entries, dates in the stores' form.
namespace EntryListFile {

QByteArray encode(const QList<ClipboardEntry> &entries);

// The whole list, or DecodingError when the bytes are not JSON, not an array, or any element
// fails to decode (one bad entry fails the list).
QList<ClipboardEntry> decode(const QByteArray &bytes);

} // namespace EntryListFile
