#pragma once

#include <QByteArray>
#include <QImage>

// The PNG the app offers to a client on this machine that pastes an image. Thread-safe; a
// screen-sized picture takes far longer than a frame, so callers run it on a worker thread.
struct PngEncoder final
{
    // Empty when the picture cannot be written.
    static QByteArray encode(const QImage &image);
    // The PNG of image bytes in another format, decoded within ImageDecoder's bounds; empty
    // when they do not decode.
    static QByteArray convert(const QByteArray &encoded);
};
