#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace TestSupport {

// A valid picture of `size` in `format`, cheap to make at any size: one bit a pixel for PNG (a
// 6000 x 6000 one is 4.5 MB in memory and a few kilobytes encoded), one byte for JPEG.
inline QByteArray blankPicture(QSize size, const char *format = "PNG")
{
    const bool png = QByteArray(format) == "PNG";
    QImage image(size, png ? QImage::Format_Mono : QImage::Format_Grayscale8);
    image.fill(png ? 0 : 128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace TestSupport
