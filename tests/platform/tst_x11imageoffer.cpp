// The image the app puts on the clipboard, as another X client reads it (xclip in its own
// process): stored PNG bytes go out as they are, stored bytes of another format as they are and
// as one PNG conversion (or the PNG made with them), and a picture as one PNG encoding.
#include "models/ClipboardEntry.h"
#include "platform/Pasteboard.h"
#include "services/ClipboardWatcher.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// Stored without compression: Qt's own encoder would write other bytes for the same picture,
// so a re-encoded offer cannot pass for the stored one.
QByteArray storedPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(100);
    writer.write(image);
    return bytes;
}

} // namespace

class X11ImageOfferTest final : public QObject
{
    Q_OBJECT

private:
    // What another client gets when it asks the clipboard for `target`.
    static QByteArray readAs(const QString &target)
    {
        QProcess xclip;
        xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, target});
        if (!xclip.waitForStarted(5000))
            return {};
        // Our event loop must turn to answer the request.
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 20000))
            xclip.kill();
        return xclip.readAllStandardOutput();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const bool ready = QGuiApplication::platformName() == u"xcb"_s
                           && !QStandardPaths::findExecutable(u"xclip"_s).isEmpty();
        if (!ready) {
            if (TestSupport::TestEnvironment::isCi())
                QFAIL("needs the xcb platform and xclip (run under make test)");
            QSKIP("needs the xcb platform and xclip (run under make test)");
        }
    }

    void storedBytesAreServedAsTheyAre()
    {
        Pasteboard &pasteboard = TestSupport::services().pasteboard();
        const QByteArray png = storedPng(picture(300, 200));
        pasteboard.clearContents();
        pasteboard.writeEncodedImage(png, {});
        QCOMPARE(readAs(u"image/png"_s), png);
        QCOMPARE(readAs(u"image/png"_s), png);
        // This process still sees an image on its own clipboard.
        QVERIFY(pasteboard.hasImage());
        QCOMPARE(pasteboard.encodedImage(), png);
        QCOMPARE(pasteboard.image().size(), QSize(300, 200));
    }

    void aPictureIsServedAsOneEncoding()
    {
        Pasteboard &pasteboard = TestSupport::services().pasteboard();
        const QImage image = picture(300, 200);
        pasteboard.clearContents();
        pasteboard.writeImage(image);
        const QByteArray first = readAs(u"image/png"_s);
        QCOMPARE(QImage::fromData(first, "PNG").convertToFormat(QImage::Format_RGB32), image);
        // The second client gets the very bytes of the first encoding.
        QCOMPARE(readAs(u"image/png"_s), first);
        QCOMPARE(pasteboard.image().size(), QSize(300, 200));
    }

    // A PNG made ahead goes out as it is: a client that asks waits for no conversion.
    void aPngMadeAheadIsServedAsItIs()
    {
        Pasteboard &pasteboard = TestSupport::services().pasteboard();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture(320, 240).save(&buffer, "JPEG"));
        // Other bytes than a conversion here would write for the same picture.
        const QByteArray png = storedPng(QImage::fromData(jpeg, "JPEG"));
        pasteboard.clearContents();
        pasteboard.writeEncodedImage(jpeg, png);
        QCOMPARE(readAs(u"image/png"_s), png);
        QCOMPARE(readAs(u"image/jpeg"_s), jpeg);
        QCOMPARE(pasteboard.encodedImage(), jpeg);
    }

    // A JPEG card offers its own bytes under their type, and the PNG a pasting client asks for,
    // converted once.
    void copyingAJpegCardOffersItsBytesAndOnePng()
    {
        TestSupport::services().settings().update([](AppSettings &settings) { settings.hideAfterPaste = false; });
        const QImage image = picture(320, 240);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG"));

        ClipboardEntry entry;
        entry.id = u"PHOTO"_s;
        entry.contentType = u"image"_s;
        entry.displayImageData = QString::fromLatin1(jpeg.toBase64());
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.copyItem(entry));
        TestSupport::services().watcher().setIgnoringNext(false);

        const QByteArray png = readAs(u"image/png"_s);
        QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32),
                 QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32));
        QCOMPARE(readAs(u"image/png"_s), png);
        QCOMPARE(readAs(u"image/jpeg"_s), jpeg);
        QVERIFY(readAs(u"TARGETS"_s).contains("image/jpeg"));
        // This process reads the stored bytes themselves, without waiting for the conversion.
        QCOMPARE(TestSupport::services().pasteboard().encodedImage(), jpeg);
    }

    // A click on the card of a fresh capture offers the capture's own file.
    void copyingAnImageCardOffersItsFile()
    {
        TestSupport::services().settings().update([](AppSettings &settings) { settings.hideAfterPaste = false; });
        const QString folder = SupportFolder::file(u"Images"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray png = storedPng(picture(320, 240));
        QFile file(folder + u"/CAPTURE.png"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();

        ClipboardEntry entry;
        entry.id = u"CAPTURE"_s;
        entry.contentType = u"image"_s;
        entry.displayImageData = file.fileName();
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.copyItem(entry));
        QCOMPARE(readAs(u"image/png"_s), png);
        TestSupport::services().watcher().setIgnoringNext(false);
    }
};

ZELMIO_TEST_MAIN(X11ImageOfferTest)
#include "tst_x11imageoffer.moc"
