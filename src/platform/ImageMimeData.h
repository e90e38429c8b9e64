#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMimeData>

#include <optional>

// An image offered on the clipboard as "image/png" without decoding or encoding it on the main
// thread, however often clients ask. Made from encoded bytes (a captured file, a cached original),
// it serves them as they are: PNG bytes as "image/png", any other format under its own type
// ("image/jpeg", ...) and as "image/png" too, converted once on a worker thread as soon as it is
// made, since a client that pastes asks for PNG, unless that PNG comes with the bytes (made ahead
// on a worker, so no request ever waits for it). Made from a picture, it encodes the PNG once on
// a worker thread. A request that comes before the conversion ends waits for that one result. The
// picture itself stays available to this process ("application/x-qt-image"), decoded when first
// asked for; other image forms a client asks for are Qt's, made from the picture on request.
class ImageMimeData final : public QMimeData
{
    Q_OBJECT

public:
    // `png`, when not empty, is the PNG of `bytes` in another format, served as it is.
    static ImageMimeData *fromEncoded(const QByteArray &bytes, const QByteArray &png = {});
    static ImageMimeData *fromImage(const QImage &image);

    // The bytes it was made from, in their own format; empty for one made from a picture.
    QByteArray encodedBytes() const;
    // What it serves as `mimeType` ("image/png" or the bytes' own type), when that is at hand
    // without waiting for a conversion; nullopt otherwise, and for any other type.
    std::optional<QByteArray> bytesAtHand(const QString &mimeType) const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    ImageMimeData() = default;

    QByteArray png() const;
    QImage image() const;

    mutable QByteArray m_png;
    QFuture<QByteArray> m_encoding;
    QByteArray m_original; // bytes of another format than PNG, served under m_originalType
    QString m_originalType;
    mutable QImage m_image;
    mutable bool m_imageDecoded = false;
};
