#include "platform/ImageMimeData.h"

#include "models/ImageDecoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPng = u"image/png"_s;
const QString kQtImage = u"application/x-qt-image"_s;

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

ImageMimeData *ImageMimeData::fromPng(const QByteArray &png)
{
    auto *data = new ImageMimeData;
    data->m_png = png;
    return data;
}

ImageMimeData *ImageMimeData::fromImage(const QImage &image)
{
    auto *data = new ImageMimeData;
    data->m_image = image;
    data->m_imageDecoded = true;
    data->m_encoding = QtConcurrent::run(encodePng, image);
    return data;
}

QStringList ImageMimeData::formats() const
{
    return {kPng, kQtImage};
}

bool ImageMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == kPng || mimeType == kQtImage;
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
        m_image = ImageDecoder::decode(m_png);
        m_imageDecoded = true;
    }
    return m_image;
}

QVariant ImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == kPng)
        return png();
    if (mimeType == kQtImage)
        return type.id() == QMetaType::QByteArray ? QVariant(png()) : QVariant(image());
    return {};
}
