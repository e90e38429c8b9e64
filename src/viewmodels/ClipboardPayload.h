#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Pasteboard;

// What copying an entry puts on the clipboard, worked out before anything is touched: the image
// of an image entry with display data, or else the entry's text. Empty when nothing can be
// written (display data that is no image, an entry without text), so the caller can leave the
// user's clipboard alone.
struct ClipboardPayload
{
    // An image's bytes as they are stored, PNG or another format, never decoded here: a client
    // that pastes reads PNG bytes themselves, and the PNG of another format is made off the main
    // thread (see Pasteboard::writeEncodedImage).
    std::optional<QByteArray> encodedImage;
    std::optional<QString> text;

    bool isEmpty() const { return !encodedImage && !text; }

    // `supportFolder` bounds the local files an entry's display data may name.
    static ClipboardPayload forEntry(const ClipboardEntry &entry, const QString &supportFolder);
    // The same for a search result, whose display data is read as Base64 text only (plain or as
    // a data URL): the service never names a file of this machine.
    static ClipboardPayload forSearchResult(const ClipboardEntry &entry);
    // The image in `bytes`, judged by its header alone; empty when the bytes are no image or
    // break the decoder's bounds.
    static ClipboardPayload forImageBytes(const QByteArray &bytes);

    // Clears the clipboard and writes the payload: two changes. Does nothing when empty.
    void write(Pasteboard &pasteboard) const;
};
