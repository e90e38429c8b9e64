/*
 * Serves an image on the clipboard from whichever of three stores it holds: m_png (ready PNG
 * bytes), m_original (bytes in another format) or m_encoding (a PNG conversion running on a
 * worker). formats() and hasFormat() agree on what is offered, and retrieveData() maps each type
 * onto png(), m_original or image(). png() and image() fill their mutable caches on first use, so
 * later requests reuse one result.
 */
#include "platform/ImageMimeData.h"

#include "models/ImageDecoder.h"
#include "models/PngEncoder.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPng = u"image/png"_s;
const QString kQtImage = u"application/x-qt-image"_s;

// The type other clients know a format by; empty for one that is offered only as PNG.
QString mimeTypeOf(const QByteArray &format)
{
    static const QByteArray kKnown[] = {"jpeg", "gif", "bmp", "webp", "tiff"};
    for (const QByteArray &known : kKnown) {
        if (format == known)
            return u"image/"_s + QString::fromLatin1(format);
    }
    return {};
}

} // namespace

ImageMimeData *ImageMimeData::fromEncoded(const QByteArray &bytes, const QByteArray &png)
{
    auto *data = new ImageMimeData;
    const auto header = ImageDecoder::header(bytes);
    // Without a readable header, or for PNG itself, the bytes are served as "image/png" unchanged;
    // no original type is set, so only PNG and the Qt image type are offered.
    if (!header || header->format == "png") {
        data->m_png = bytes;
        return data;
    }
    data->m_original = bytes;
    // An empty type (a format outside mimeTypeOf's list) means the bytes are offered only as PNG,
    // though encodedBytes() still returns them.
    data->m_originalType = mimeTypeOf(header->format);
    if (!png.isEmpty())
        data->m_png = png;
    else
        data->m_encoding = QtConcurrent::run(&PngEncoder::convert, bytes);
    return data;
}

ImageMimeData *ImageMimeData::fromImage(const QImage &image)
{
    auto *data = new ImageMimeData;
    data->m_image = image;
    data->m_imageDecoded = true;
    data->m_encoding = QtConcurrent::run(&PngEncoder::encode, image);
    return data;
}

QStringList ImageMimeData::formats() const
{
    QStringList offered{kPng};
    if (!m_originalType.isEmpty())
        offered << m_originalType;
    offered << kQtImage;
    return offered;
}

bool ImageMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == kPng || mimeType == kQtImage || (!m_originalType.isEmpty() && mimeType == m_originalType);
}

QByteArray ImageMimeData::encodedBytes() const
{
    if (!m_original.isEmpty())
        return m_original;
    // A valid m_encoding here means the object was made from a picture, so the PNG, finished or
    // not, is not returned.
    return m_encoding.isValid() ? QByteArray() : m_png; // a picture's PNG is ours, not what it was made from
}

std::optional<QByteArray> ImageMimeData::bytesAtHand(const QString &mimeType) const
{
    if (mimeType == kPng) {
        if (m_png.isEmpty() && m_encoding.isValid() && !m_encoding.isFinished())
            return std::nullopt; // png() would wait for the conversion
        const QByteArray bytes = png();
        return bytes.isEmpty() ? std::nullopt : std::optional(bytes);
    }
    if (!m_originalType.isEmpty() && mimeType == m_originalType)
        return m_original;
    return std::nullopt;
}

QByteArray ImageMimeData::png() const
{
    if (m_png.isEmpty() && m_encoding.isValid())
        m_png = m_encoding.result(); // once: later requests get the same bytes
    return m_png;
}

QImage ImageMimeData::image() const
{
    if (!m_imageDecoded) {
        // Only this process asks for the picture (another client reads the PNG): decode once.
        m_image = ImageDecoder::decode(encodedBytes());
        m_imageDecoded = true;
    }
    return m_image;
}

QVariant ImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == kPng)
        return png();
    if (!m_originalType.isEmpty() && mimeType == m_originalType)
        return m_original;
    if (mimeType == kQtImage)
        return type.id() == QMetaType::QByteArray ? QVariant(png()) : QVariant(image());
    return {};
}
