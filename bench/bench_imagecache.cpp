#include "services/ImageCacheService.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

// Storing a full-size image as the service sends it: cleaning, strict Base64 decoding and the
// atomic write. Shows why the main view model hands large images to a worker thread.
class ImageCacheBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveOriginalImage_data();
    void saveOriginalImage();
};

void ImageCacheBench::saveOriginalImage_data()
{
    QTest::addColumn<int>("imageBytes");
    QTest::addColumn<bool>("writeFile");
    QTest::newRow("decode 200 KB") << 200 * 1024 << false;
    QTest::newRow("decode 8 MB") << 8 * 1024 * 1024 << false;
    QTest::newRow("decode and write 200 KB") << 200 * 1024 << true;
    QTest::newRow("decode and write 8 MB") << 8 * 1024 * 1024 << true;
}

void ImageCacheBench::saveOriginalImage()
{
    QFETCH(int, imageBytes);
    QByteArray image(imageBytes, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(image.data()), imageBytes / 4);
    // As the service sends it: a data-URL prefix and MIME line breaks.
    QString text = QStringLiteral("data:image/png;base64,");
    const QByteArray base64 = image.toBase64();
    for (qsizetype at = 0; at < base64.size(); at += 76)
        text += QString::fromLatin1(base64.mid(at, 76)) + QStringLiteral("\r\n");

    QTemporaryDir root;
    const ImageCacheService cache(root.filePath(QStringLiteral("ImageCache")));
    QFETCH(bool, writeFile);
    if (writeFile) {
        QBENCHMARK {
            QVERIFY(cache.saveOriginalImage(QStringLiteral("1"), text));
        }
    } else {
        QBENCHMARK {
            QVERIFY(ImageCacheService::decodeBase64(text));
        }
    }
}

ZELMIO_TEST_MAIN(ImageCacheBench)
#include "bench_imagecache.moc"
