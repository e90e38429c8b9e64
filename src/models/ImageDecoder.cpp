#include "models/ImageDecoder.h"

#include "models/DisplayImageData.h"

#include <QBuffer>
#include <QImageReader>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// The promise of one delivered picture. Dropped undelivered (its context was destroyed with the
// delivery still queued), it finishes with a null picture, so whoever waits on it always gets a
// value.
class Delivery final
{
public:
    Delivery() { m_promise.start(); }
    ~Delivery()
    {
        if (!m_delivered)
            deliver(QImage());
    }
    Delivery(const Delivery &) = delete;
    Delivery &operator=(const Delivery &) = delete;

    QFuture<QImage> future() { return m_promise.future(); }
    void deliver(QImage image)
    {
        m_delivered = true;
        m_promise.addResult(std::move(image));
        m_promise.finish();
    }

private:
    QPromise<QImage> m_promise;
    bool m_delivered = false;
};

bool withinPixelBound(const QSize &size)
{
    return size.isValid() && size.width() <= ImageDecoder::kMaxSide && size.height() <= ImageDecoder::kMaxSide;
}

// JPEG scales while it decodes, and a true-colour PNG row by row. The reader would decode any
// other picture whole and then smooth-scale it through a 32-bit copy of the whole picture.
bool scalesWhileDecoding(QImageReader &reader)
{
    const QByteArray format = reader.format();
    if (format == "jpeg")
        return true;
    const QImage::Format pixels = reader.imageFormat();
    return format == "png" && (pixels == QImage::Format_RGB32 || pixels == QImage::Format_ARGB32);
}

// Nearest pixels first, in the picture's own format, down to twice the size: the smooth pass
// then works on a small copy only.
QImage shrunk(const QImage &image, const QSize &bound)
{
    const QSize target = image.size().scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1});
    QImage smaller = image;
    if (image.width() > 2 * target.width() && image.height() > 2 * target.height())
        smaller = image.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return smaller.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
        && (original.width() > bound.width() || original.height() > bound.height()) && scalesWhileDecoding(reader))
        reader.setScaledSize(original.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (bounded && (image.width() > bound.width() || image.height() > bound.height()))
        image = shrunk(image, bound);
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

QImage ImageDecoder::decodeBase64Text(QStringView text, const QSize &bound)
{
    const auto bytes = DisplayImageData::base64Payload(text);
    return bytes ? decode(*bytes, bound) : QImage();
}

QImage ImageDecoder::decodeFile(const QString &path, const QSize &bound)
{
    QImageReader reader(path);
    return readBounded(reader, bound);
}

QFuture<QImage> ImageDecoder::deliverLater(QObject *context, std::function<QImage()> decode, QThreadPool *pool)
{
    auto delivery = std::make_shared<Delivery>();
    QFuture<QImage> delivered = delivery->future();
    QtConcurrent::run(pool ? pool : &sharedPool(), std::move(decode))
        .then(context, [context, delivery](QImage image) {
            // On the context's thread; inside this very call when the decode had already ended
            // as the continuation was attached. Posted, so it reaches the caller a turn later in
            // every case; a context destroyed meanwhile drops the post and the delivery with it.
            QMetaObject::invokeMethod(
                context, [delivery, image = std::move(image)]() mutable { delivery->deliver(std::move(image)); },
                Qt::QueuedConnection);
        });
    return delivered;
}

QFuture<QImage> ImageDecoder::decodeLater(QObject *context, const QByteArray &bytes, const QSize &bound,
                                          QThreadPool *pool)
{
    return deliverLater(context, [bytes, bound] { return decode(bytes, bound); }, pool);
}

QFuture<QImage> ImageDecoder::decodeFileLater(QObject *context, const QString &path, const QSize &bound,
                                              QThreadPool *pool)
{
    return deliverLater(context, [path, bound] { return decodeFile(path, bound); }, pool);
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
