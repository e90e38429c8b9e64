#include "viewmodels/ClipboardPayload.h"

#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "platform/Pasteboard.h"

ClipboardPayload ClipboardPayload::forEntry(const ClipboardEntry &entry, const QString &supportFolder)
{
    if (entry.contentType == QLatin1String("image") && entry.displayImageData) {
        // An image entry with display data writes its image or nothing: never its text instead.
        const auto bytes = DisplayImageData::localBytes(*entry.displayImageData, supportFolder);
        return bytes ? forImageBytes(*bytes) : ClipboardPayload();
    }
    ClipboardPayload payload;
    payload.text = entry.content;
    return payload;
}

ClipboardPayload ClipboardPayload::forSearchResult(const ClipboardEntry &entry)
{
    if (entry.contentType == QLatin1String("image") && entry.displayImageData) {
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
    const auto header = ImageDecoder::header(bytes);
    if (!header)
        return payload;
    if (header->format == "png") {
        // A client that pastes reads these very bytes: no decoding and no encoding here, which
        // for a 4000 x 3000 capture would take far longer than a frame.
        payload.png = bytes;
        return payload;
    }
    QImage image = ImageDecoder::decode(bytes);
    if (!image.isNull())
        payload.image = std::move(image);
    return payload;
}

void ClipboardPayload::write(Pasteboard &pasteboard) const
{
    if (isEmpty())
        return;
    pasteboard.clearContents();
    if (png)
        pasteboard.writeEncodedImage(*png);
    else if (image)
        pasteboard.writeImage(*image);
    else
        pasteboard.writeText(*text);
}
