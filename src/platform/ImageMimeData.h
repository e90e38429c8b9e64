#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMimeData>

// An image offered on the clipboard as "image/png" without encoding it on the main thread each
// time a client asks. Made from PNG bytes, it serves them as they are (a captured file or a cached
// original); made from a picture, it encodes the PNG once on a worker thread as soon as it is
// made, and a request that comes before the encoding ends waits for that one result. The picture
// itself stays available to this process ("application/x-qt-image"); other image forms a client
// asks for are Qt's, made from the picture on request.
class ImageMimeData final : public QMimeData
{
    Q_OBJECT

public:
    static ImageMimeData *fromPng(const QByteArray &png);
    static ImageMimeData *fromImage(const QImage &image);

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
    mutable QImage m_image;
    mutable bool m_imageDecoded = false;
};
