#pragma once

#include "models/Bounds.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QThreadPool;

// The one way the app turns image bytes into a picture. Every decode is bounded twice: the
// header's pixel count is checked before any pixel is decoded, and the reader's allocation limit
// stops a format that lies about its size. A picture is decoded straight at the size asked for
// (JPEG scales while decoding; other formats are scaled once after). Thread-safe; the *Later
// forms run on a worker pool so the main thread never waits on a large image, and deliver the
// picture on a later turn of the caller's event loop.
struct ImageDecoder final
{
    // The largest picture, a side (Bounds::kMaxImageSide), and so the most one full-size decode
    // may allocate: a 48 MP photo fits, a header claiming 40000 x 40000 does not. A decode at a
    // smaller bound allocates only that size for the formats that scale while decoding (JPEG,
    // PNG).
    static constexpr int kMaxSide = Bounds::kMaxImageSide;
    static constexpr int kAllocationLimitMb = int(Bounds::kMaxDecodedImageBytes / Bounds::kMiB);

    struct Header
    {
        QSize size;        // in pixels, as decoded (the file's orientation applied)
        QByteArray format; // "png", "jpeg", ...
    };

    // What the header says, read without decoding; nothing when the bytes are no image a reader
    // knows or the image is larger than kMaxSide either way.
    static std::optional<Header> header(const QByteArray &bytes);

    // The picture, fitting inside `bound` (never enlarged; an invalid bound keeps the full size).
    // A null image when the bytes are no image or break a bound.
    static QImage decode(const QByteArray &bytes, const QSize &bound = {});
    static QImage decodeFile(const QString &path, const QSize &bound = {});
    // The picture that display data's Base64 text (plain or a data URL) carries.
    static QImage decodeBase64Text(QStringView text, const QSize &bound = {});

    // Runs `decode` on `pool` (the shared decode pool when null) and finishes the returned future
    // on `context`'s thread, always on a later turn of its event loop and never within this call,
    // even when the decode has already ended: what the caller attaches to the future, and
    // whatever it builds after starting the decode, is in place before the picture arrives. A
    // null picture when `context` is destroyed first. Never wait on the future on `context`'s
    // thread: it finishes only when that thread's event loop turns.
    static QFuture<QImage> deliverLater(QObject *context, std::function<QImage()> decode,
                                        QThreadPool *pool = nullptr);
    // decode() and decodeFile() delivered so.
    static QFuture<QImage> decodeLater(QObject *context, const QByteArray &bytes, const QSize &bound = {},
                                       QThreadPool *pool = nullptr);
    static QFuture<QImage> decodeFileLater(QObject *context, const QString &path, const QSize &bound = {},
                                           QThreadPool *pool = nullptr);

    // Two threads: enough to keep up with a scrolling list, and it bounds the memory that decoding
    // large images takes at once.
    static QThreadPool &sharedPool();
};
