#include "models/PngEncoder.h"

#include "models/ImageDecoder.h"

#include <QBuffer>
#include <QImageWriter>

QByteArray PngEncoder::encode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG quality 80 is zlib's fastest level: half the time of the default for a
    // screenshot, a few per cent larger. The PNG goes to a client on this machine, and a paste
    // waits for it.
    writer.setQuality(80);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray PngEncoder::convert(const QByteArray &encoded)
{
    const QImage image = ImageDecoder::decode(encoded);
    return image.isNull() ? QByteArray() : encode(image);
}
