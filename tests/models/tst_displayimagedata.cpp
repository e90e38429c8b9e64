/*
 * Tests how clipboard display image data is read and decoded: which texts count as Base64, the
 * lenient and strict Base64 decoders, which texts yield local bytes or a remote URL relative to a
 * support folder, the text digest, and the bounded ImageDecoder in its direct, deferred and
 * header-only forms. Fixture images are encoded in memory from solid-colour pictures. Two
 * temporary folders stand for the support folder and a place outside it, so the path rules are
 * checked against real files and a symbolic link.
 */
#include "models/DisplayImageData.h"
#include "models/Bounds.h"
#include "models/ImageDecoder.h"
#include "support/BlankPicture.h"
#include "support/HugeClaimPng.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serialises an image into bytes in the given format through an in-memory QBuffer.
QByteArray encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x86, 0xFF));
    return image;
}

// Splits text into 76-character lines, each one followed by lineEnd, the last included; e.g. 200
// characters become lines of 76, 76 and 48.
QString wrapped(const QString &text, const QString &lineEnd)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); i += 76)
        out += text.mid(i, 76) + lineEnd;
    return out;
}

} // namespace

class TestDisplayImageData final : public QObject
{
    Q_OBJECT

private:
    // Stands for the support folder that local paths must stay inside.
    QTemporaryDir m_support;
    // A separate folder whose files must count as outside.
    QTemporaryDir m_outside;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_support.isValid());
        QVERIFY(m_outside.isValid());
    }

    // Which texts are tried as Base64 at all (the card's rule; the copy tries every text).
    void base64Candidates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("99 characters") << QString(99, u'A') << false;
        // 100 characters is the first length tried; a data URL qualifies at any length, while long
        // web URLs and paths do not.
        QTest::newRow("100 characters") << QString(100, u'A') << true;
        QTest::newRow("short data URL") << u"data:image/png;base64,AAAA"_s << true;
        QTest::newRow("long web URL") << (u"http"_s + QString(120, u'a')) << false;
        QTest::newRow("long path") << (u"/"_s + QString(120, u'a')) << false;
    }

    void base64Candidates()
    {
        QFETCH(QString, text);
        QFETCH(bool, candidate);
        QCOMPARE(DisplayImageData::isBase64Candidate(text), candidate);
    }

    // The one Base64 rule, through the display-data cleaning (base64Payload) and without it
    // (decodeStrictBase64, which the viewer applies to the part after the last comma).
    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload");   // null: refused
        QTest::addColumn<QByteArray>("strict");    // null: refused

        // A default QByteArray is null, which the test reads as refused.
        const QByteArray none;
        const QByteArray abc("ABC");
        const QByteArray ab("AB");
        QTest::newRow("plain") << u"QUJD"_s << abc << abc;
        QTest::newRow("padded") << u"QUI="_s << ab << ab;
        QTest::newRow("unpadded") << u"QUI"_s << none << none;
        // base64Payload takes the part after the last comma and drops line breaks and outer blanks
        // and tabs; decodeStrictBase64 accepts only bare, padded, standard-alphabet text, so it
        // refuses each of these rows.
        QTest::newRow("data URL") << u"data:image/png;base64,QUJD"_s << abc << none;
        // A trailing comma still yields ABC from the cleaned form.
        QTest::newRow("last piece after commas") << u"a,QUJD,"_s << abc << none;
        QTest::newRow("only a comma") << u","_s << none << none;
        QTest::newRow("CRLF inside") << u"QU\r\nJD\r\n"_s << abc << none;
        QTest::newRow("blanks and tabs around") << u" \tQUJD\t "_s << abc << none;
        // Both refuse an inner blank, non-ASCII text, the URL-safe alphabet, padding before the
        // end and empty text.
        QTest::newRow("inner blank") << u"QU JD"_s << none << none;
        QTest::newRow("outside ASCII") << u"QUJDé"_s << none << none;
        QTest::newRow("URL-safe alphabet") << u"-_-_"_s << none << none;
        QTest::newRow("padding inside") << u"QU=JD==="_s << none << none;
        QTest::newRow("empty") << QString() << none << none;
    }

    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, strict);
        const auto cleaned = DisplayImageData::base64Payload(text);
        QCOMPARE(cleaned.has_value(), !payload.isNull());
        if (cleaned)
            QCOMPARE(*cleaned, payload);
        const auto bare = DisplayImageData::decodeStrictBase64(text);
        QCOMPARE(bare.has_value(), !strict.isNull());
        if (bare)
            QCOMPARE(*bare, strict);
    }

    // What each kind of display data yields without the network, and where a remote one is fetched.
    void sources_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("localBytes");
        QTest::addColumn<QString>("remote"); // empty: not fetched

        const QByteArray png = encoded(picture(4, 3));
        // One small PNG serves as Base64 text, as a wrapped data URL and as a file in each folder.
        const QString base64 = QString::fromLatin1(png.toBase64());
        const QString inside = m_support.filePath(u"images/capture.png"_s);
        QDir().mkpath(m_support.filePath(u"images"_s));
        {
            QFile file(inside);
            file.open(QIODevice::WriteOnly);
            file.write(png);
        }
        const QString outside = m_outside.filePath(u"capture.png"_s);
        {
            QFile file(outside);
            file.open(QIODevice::WriteOnly);
            file.write(png);
        }
        const QString link = m_support.filePath(u"images/link.png"_s);
        // The link lives inside the support folder but points to the outside copy.
        QFile::link(outside, link);
        // Two levels up from images leaves the support folder; both temporary folders are created
        // in the system temporary folder by default, so this reaches the outside copy by name.
        const QString climbing = m_support.filePath(u"images/../../"_s) + QDir(m_outside.path()).dirName()
                                 + u"/capture.png"_s;

        QTest::newRow("Base64") << base64 << true << QString();
        QTest::newRow("data URL, wrapped") << (u"data:image/png;base64,"_s + wrapped(base64, u"\r\n"_s)) << true
                                          << QString();
        QTest::newRow("file inside the support folder") << inside << true << QString();
        QTest::newRow("file outside") << outside << false << QString();
        QTest::newRow("link inside pointing outside") << link << false << QString();
        QTest::newRow("path climbing out") << climbing << false << QString();
        // A missing file inside gives neither bytes nor a remote URL.
        QTest::newRow("missing file inside: local, never sent") << m_support.filePath(u"images/gone.png"_s)
                                                               << false << QString();
        QTest::newRow("web URL") << u"https://images.example/a.png"_s << false
                                 << u"https://images.example/a.png"_s;
        QTest::newRow("service path") << u"/media/a.png"_s << false << u"http://127.0.0.1:9/api/media/a.png"_s;
        // A web URL that does not parse is not fetched.
        QTest::newRow("invalid web URL") << u"http://exa mple/%%"_s << false << QString();
    }

    void sources()
    {
        QFETCH(QString, text);
        QFETCH(bool, localBytes);
        QFETCH(QString, remote);
        const QString folder = m_support.path();
        QCOMPARE(DisplayImageData::localBytes(text, folder).has_value(), localBytes);
        const auto url = DisplayImageData::remoteUrl(text, u"http://127.0.0.1:9/api"_s, folder);
        QCOMPARE(url ? url->toString() : QString(), remote);
    }

    void digestNamesTheWholeText()
    {
        // Same length, same head and same tail: still two keys.
        QString one = QString(300, u'A');
        // Changing only the middle character must change the digest, and an equal text must give
        // an equal one.
        QString two = one;
        two[150] = u'B';
        QVERIFY(DisplayImageData::digest(one) != DisplayImageData::digest(two));
        QCOMPARE(DisplayImageData::digest(one), DisplayImageData::digest(QString(300, u'A')));
    }

    // The bounded decoder: sizes asked for, and images refused before their pixels are decoded.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("expected"); // invalid: no image

        // A bound shrinks the image and keeps its aspect ratio: 300 x 200 in 150 x 150 scales by
        // one half to 150 x 100, and 8000 x 6000 in 1600 x 1600 gives 1600 x 1200.
        QTest::newRow("full size") << encoded(picture(300, 200)) << QSize() << QSize(300, 200);
        QTest::newRow("fits a bound") << encoded(picture(300, 200)) << QSize(150, 150) << QSize(150, 100);
        QTest::newRow("never enlarged") << encoded(picture(30, 20)) << QSize(300, 300) << QSize(30, 20);
        QTest::newRow("JPEG scaled while decoding") << encoded(picture(800, 400), "JPEG") << QSize(100, 100)
                                                    << QSize(100, 50);
        // The claimed size is refused from the header alone, so no header is returned either.
        QTest::newRow("header claims 40000 x 40000") << TestSupport::hugeClaimPng() << QSize() << QSize();
        // The side bound, at and over its edge either way.
        const int side = Bounds::kMaxImageSide;
        using TestSupport::blankPicture;
        // kMaxImageSide is allowed on either side, and one pixel more is refused.
        QTest::newRow("as wide as allowed") << blankPicture({side, 1}) << QSize() << QSize(side, 1);
        QTest::newRow("as tall as allowed") << blankPicture({1, side}) << QSize() << QSize(1, side);
        QTest::newRow("a pixel too wide") << blankPicture({side + 1, 1}) << QSize() << QSize();
        QTest::newRow("a pixel too tall") << blankPicture({1, side + 1}) << QSize() << QSize();
        // Real pictures past the old pixel bound, decoded at the size shown.
        QTest::newRow("6000 x 6000 render") << blankPicture({6000, 6000}) << QSize(900, 900) << QSize(900, 900);
        QTest::newRow("48 MP photo") << blankPicture({8000, 6000}, "JPEG") << QSize(1600, 1600) << QSize(1600, 1200);
        QTest::newRow("not an image") << QByteArray("plain words") << QSize() << QSize();
        QTest::newRow("nothing") << QByteArray() << QSize() << QSize();
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, bound);
        QFETCH(QSize, expected);
        // A refused image comes back null, with size 0 x 0; the same must hold for the deferred
        // decode, and a header is present exactly for the rows that decode.
        QCOMPARE(ImageDecoder::decode(bytes, bound).size(), expected.isValid() ? expected : QSize(0, 0));
        QObject context;
        QFuture<QImage> later = ImageDecoder::decodeLater(&context, bytes, bound);
        // QTRY_VERIFY spins the event loop until the future finishes.
        QTRY_VERIFY(later.isFinished());
        QCOMPARE(later.result().size(), expected.isValid() ? expected : QSize(0, 0));
        const auto header = ImageDecoder::header(bytes);
        QCOMPARE(header.has_value(), expected.isValid());
    }

    // A decode that has ended before anything is attached to it still delivers a turn later: the
    // caller may build what the picture needs after starting it.
    void aDecodeThatHasEndedDeliversOnALaterTurn()
    {
        QObject context;
        QThreadPool pool;
        // A private pool lets waitForDone guarantee that the decode has ended before then is
        // attached.
        QFuture<QImage> later = ImageDecoder::decodeLater(&context, encoded(picture(8, 8)), {}, &pool);
        pool.waitForDone();
        bool delivered = false;
        later.then(&context, [&delivered](const QImage &) { delivered = true; });
        // The continuation must not run inside then itself; it runs once QTRY_VERIFY turns the
        // event loop.
        QVERIFY(!delivered);
        QTRY_VERIFY(delivered);
        QCOMPARE(later.result().size(), QSize(8, 8));
    }

    // A context destroyed with the picture on its way gets none; the future still finishes.
    void aContextGoneFirstTakesNoPicture()
    {
        auto *context = new QObject;
        QThreadPool pool;
        QFuture<QImage> later = ImageDecoder::decodeLater(context, encoded(picture(8, 8)), {}, &pool);
        pool.waitForDone();
        // The decode has ended but has not been delivered when the context is deleted; the future
        // still finishes, with a null image.
        delete context;
        QTRY_VERIFY(later.isFinished());
        QVERIFY(later.result().isNull());
    }

    void headerNamesTheFormat()
    {
        // Formats are named in lower case, and the 4000 x 3000 size is read from the header.
        QCOMPARE(ImageDecoder::header(encoded(picture(4000, 3000)))->format, QByteArray("png"));
        QCOMPARE(ImageDecoder::header(encoded(picture(4000, 3000)))->size, QSize(4000, 3000));
        QCOMPARE(ImageDecoder::header(encoded(picture(8, 8), "JPEG"))->format, QByteArray("jpeg"));
    }
};

ZELMIO_TEST_MAIN(TestDisplayImageData)
#include "tst_displayimagedata.moc"
