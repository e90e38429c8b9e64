#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QFuture>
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
    // thread (prepared() on a worker, or else the pasteboard's own worker).
    std::optional<QByteArray> encodedImage;
    // The PNG of encodedImage made ahead, by prepared(): the same bytes for a PNG, one conversion
    // for another format. Empty until then; the pasteboard then converts on its own worker.
    QByteArray png;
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

    // True when forEntry() reads a file or decodes Base64 text: megabytes for a full-size image,
    // work for a worker thread.
    static bool readsImageData(const ClipboardEntry &entry);
    // This payload ready to be written: its PNG made, or nothing at all when the picture's pixels
    // do not decode (a file cut short has a sound header), so that the user's clipboard is never
    // replaced by a picture no application can paste. The picture is decoded in full, so this
    // runs on a worker thread.
    ClipboardPayload prepared() const;
    // forSearchResult(entry).prepared() and forImageBytes(bytes).prepared(), on a worker thread.
    static QFuture<ClipboardPayload> preparedLater(const ClipboardEntry &searchResult);
    static QFuture<ClipboardPayload> preparedLater(const QByteArray &imageBytes);

    // Clears the clipboard and writes the payload: two changes. Does nothing when empty.
    void write(Pasteboard &pasteboard) const;
};
