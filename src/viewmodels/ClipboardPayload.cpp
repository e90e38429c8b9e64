/*
 * Builds what copying puts on the clipboard in stages: forEntry and forSearchResult choose image
 * or text, forImageBytes keeps bytes only when ImageDecoder reads a header, prepared() decodes and
 * produces the PNG, and write puts the result on the Pasteboard. preparedLater runs the
 * search-result and raw-bytes paths with prepared() through QtConcurrent::run on copies captured
 * in the lambda. An empty payload at any stage makes write leave the pasteboard alone.
 */
#include "viewmodels/ClipboardPayload.h"

#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "models/PngEncoder.h"
#include "platform/Pasteboard.h"

#include <QtConcurrent/QtConcurrentRun>

bool ClipboardPayload::readsImageData(const ClipboardEntry &entry)
{
    // An image entry without display data is not treated as an image: forEntry falls through to
    // its text.
    return entry.contentType == QLatin1String("image") && entry.displayImageData;
}

ClipboardPayload ClipboardPayload::forEntry(const ClipboardEntry &entry, const QString &supportFolder)
{
    if (readsImageData(entry)) {
        // An image entry with display data writes its image or nothing: never its text instead.
        const auto bytes = DisplayImageData::localBytes(*entry.displayImageData, supportFolder);
        return bytes ? forImageBytes(*bytes) : ClipboardPayload();
    }
    ClipboardPayload payload;
    // A missing content leaves text unset, so the payload is empty.
    payload.text = entry.content;
    return payload;
}

ClipboardPayload ClipboardPayload::forSearchResult(const ClipboardEntry &entry)
{
    if (entry.contentType == QLatin1String("image") && entry.displayImageData) {
        // Unlike forEntry, no local file is consulted: only the Base64 text is decoded.
        const auto bytes = DisplayImageData::base64Payload(*entry.displayImageData);
        return bytes ? forImageBytes(*bytes) : ClipboardPayload();
    }
    ClipboardPayload payload;
    payload.text = entry.content;
    return payload;
}

ClipboardPayload ClipboardPayload::forImageBytes(const QByteArray &bytes)
{
    ClipboardPayload payload;
    // The header alone: decoding a 4000 x 3000 picture here, or encoding it, would take far
    // longer than a frame.
    if (ImageDecoder::header(bytes))
        payload.encodedImage = bytes;
    return payload;
}

ClipboardPayload ClipboardPayload::prepared() const
{
    ClipboardPayload ready = *this;
    // A text payload, or one already prepared, is returned as it is.
    if (!encodedImage || !ready.png.isEmpty())
        return ready;
    const auto header = ImageDecoder::header(*encodedImage);
    if (header && header->format == "png")
        ready.png = ImageDecoder::decode(*encodedImage).isNull() ? QByteArray() : *encodedImage;
    else
        ready.png = PngEncoder::convert(*encodedImage); // empty when it does not decode
    // A failed decode or conversion empties the whole payload.
    return ready.png.isEmpty() ? ClipboardPayload() : ready;
}

QFuture<ClipboardPayload> ClipboardPayload::preparedLater(const ClipboardEntry &searchResult)
{
    // The entry is captured by value, so the worker owns its own copy.
    return QtConcurrent::run([searchResult] { return forSearchResult(searchResult).prepared(); });
}

QFuture<ClipboardPayload> ClipboardPayload::preparedLater(const QByteArray &imageBytes)
{
    return QtConcurrent::run([imageBytes] { return forImageBytes(imageBytes).prepared(); });
}

void ClipboardPayload::write(Pasteboard &pasteboard) const
{
    if (isEmpty())
        return;
    // The clipboard is cleared before the single write; an image wins over text, and an empty png
    // leaves the conversion to the pasteboard.
    pasteboard.clearContents();
    if (encodedImage)
        pasteboard.writeEncodedImage(*encodedImage, png);
    else
        pasteboard.writeText(*text);
}
