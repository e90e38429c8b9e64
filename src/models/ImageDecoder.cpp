#include "models/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

bool withinPixelBound(const QSize &size)
{
    return size.isValid() && qint64(size.width()) * size.height() <= ImageDecoder::kMaxPixels;
}

QImage readBounded(QImageReader &reader, const QSize &bound)
{
    reader.setAllocationLimit(ImageDecoder::kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    // A format whose header states no size is left to the allocation limit alone.
    if (original.isValid() && !withinPixelBound(original))
        return {};
    const bool bounded = bound.isValid() && !bound.isEmpty();
    if (bounded && original.isValid()
        && (original.width() > bound.width() || original.height() > bound.height()))
        reader.setScaledSize(original.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (bounded && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

std::optional<ImageDecoder::Header> ImageDecoder::header(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray data = bytes; // QBuffer wants a non-const array; this shares the bytes
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // The size of the picture as decoded: a quarter turn in the file's orientation swaps it.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    Header result{size, reader.format()};
    if (result.format.isEmpty() || !withinPixelBound(result.size))
        return std::nullopt;
    return result;
}

QImage ImageDecoder::decode(const QByteArray &bytes, const QSize &bound)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return readBounded(reader, bound);
}

QImage ImageDecoder::decodeFile(const QString &path, const QSize &bound)
{
    QImageReader reader(path);
    return readBounded(reader, bound);
}

QFuture<QImage> ImageDecoder::decodeLater(const QByteArray &bytes, const QSize &bound, QThreadPool *pool)
{
    return QtConcurrent::run(pool ? pool : &sharedPool(), [bytes, bound] { return decode(bytes, bound); });
}

QFuture<QImage> ImageDecoder::decodeFileLater(const QString &path, const QSize &bound, QThreadPool *pool)
{
    return QtConcurrent::run(pool ? pool : &sharedPool(), [path, bound] { return decodeFile(path, bound); });
}

QThreadPool &ImageDecoder::sharedPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        return created;
    }();
    return *pool;
}
