#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QThreadPool;

// The one way the app turns image bytes into a picture. Every decode is bounded twice: the
// header's pixel count is checked before any pixel is decoded, and the reader's allocation limit
// stops a format that lies about its size. A picture is decoded straight at the size asked for
// (JPEG scales while decoding; other formats are scaled once after). Thread-safe; the *Later
// forms run on a worker pool so the main thread never waits on a large image.
struct ImageDecoder final
{
    // The most one decode may allocate, and so the most pixels an image may have (four bytes a
    // pixel): an 8K screenshot fits, a header claiming 40000 x 40000 does not.
    static constexpr int kAllocationLimitMb = 128;
    static constexpr qint64 kMaxPixels = qint64(kAllocationLimitMb) * 1024 * 1024 / 4;

    struct Header
    {
        QSize size;        // in pixels, as decoded (the file's orientation applied)
        QByteArray format; // "png", "jpeg", ...
    };

    // What the header says, read without decoding; nothing when the bytes are no image a reader
    // knows or the image is larger than kMaxPixels.
    static std::optional<Header> header(const QByteArray &bytes);

    // The picture, fitting inside `bound` (never enlarged; an invalid bound keeps the full size).
    // A null image when the bytes are no image or break a bound.
    static QImage decode(const QByteArray &bytes, const QSize &bound = {});
    static QImage decodeFile(const QString &path, const QSize &bound = {});

    // The same on `pool` (the shared decode pool when null).
    static QFuture<QImage> decodeLater(const QByteArray &bytes, const QSize &bound = {},
                                       QThreadPool *pool = nullptr);
    static QFuture<QImage> decodeFileLater(const QString &path, const QSize &bound = {},
                                           QThreadPool *pool = nullptr);

    // Two threads: enough to keep up with a scrolling list, and it bounds the memory that decoding
    // large images takes at once.
    static QThreadPool &sharedPool();
};
