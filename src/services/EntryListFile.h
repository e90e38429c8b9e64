#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The form both local stores keep: a compact JSON array of entries, dates in the stores' form.
namespace EntryListFile {

QByteArray encode(const QList<ClipboardEntry> &entries);

// The whole list, or DecodingError when the bytes are not JSON, not an array, or any element
// fails to decode (one bad entry fails the list).
QList<ClipboardEntry> decode(const QByteArray &bytes);

// What a store file held, read so that nothing in it is lost.
struct Loaded
{
    QList<ClipboardEntry> entries; // every element that decodes, in file order
    // Why the file, or some element of it, could not be read; nullopt when all of it was.
    std::optional<QString> failure;
    bool missing = false; // there was no file
};

// Reads the store file at `path`. A file that cannot be read in full (not JSON, not an array,
// an element that does not decode, or a read error) is first moved aside (LocalFile::moveAside)
// so that no later write replaces it; the entries that did decode are then written back in
// its place, so that the store goes on with them. Runs under the store's own lock.
Loaded load(const QString &path);

} // namespace EntryListFile
