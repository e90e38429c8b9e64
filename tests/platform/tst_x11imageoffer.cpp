// The image the app puts on the clipboard, as another X client reads it (xclip in its own
// process): stored PNG bytes go out as they are, stored bytes of another format as they are and
// as one PNG conversion (or the PNG made with them), and a picture as one PNG encoding. The
// bytes are written to the X server by a thread of our own, never by Qt on the main thread.
#include "models/ClipboardEntry.h"
#include "platform/Pasteboard.h"
#include "platform/SystemPasteboard.h"
#include "services/ClipboardWatcher.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/ClipboardRead.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

// A noisy picture stored without compression: several MB, far more than the X socket holds.
QByteArray largeStoredPng()
{
    QImage image(1200, 900, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = noise.generate() | 0xFF000000u;
    }
    return storedPng(image);
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Counts the clipboard requests for a target that reach the filters installed before it and
// Qt's own clipboard code, which answers them on the main thread.
class RequestsReachingQt final : public QAbstractNativeEventFilter
{
public:
    explicit RequestsReachingQt(const char *target)
        : m_target(target)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    int count() const { return m_count; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (request->target == atom(m_target))
            ++m_count;
        return false;
    }

private:
    static xcb_atom_t atom(const char *name)
    {
        return internAtom(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(), name);
    }

    const char *m_target;
    int m_count = 0;
};

// Another X client that asks for the clipboard's PNG into a window it then closes at once,
// before any answer can reach it.
void askAndVanish()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(connection));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(connection, window, internAtom(connection, "CLIPBOARD"), internAtom(connection, "image/png"),
                          internAtom(connection, "VANISHED"), XCB_CURRENT_TIME);
    xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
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
        QVERIFY(TestSupport::readClipboard(pasteboard).hasImage);
        QCOMPARE(TestSupport::readClipboard(pasteboard).encodedImage, png);
        QCOMPARE(TestSupport::readClipboardImage(pasteboard).size(), QSize(300, 200));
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
        QCOMPARE(TestSupport::readClipboardImage(pasteboard).size(), QSize(300, 200));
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
        QCOMPARE(TestSupport::readClipboard(pasteboard).encodedImage, jpeg);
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
        QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).encodedImage, jpeg);
    }

    // The bytes of a large image reach the other client without Qt's clipboard code, which
    // would write them on the main thread: a filter that runs after ours sees no request for
    // them. The image's other forms still come from Qt.
    void imageBytesAreServedOffTheMainThread()
    {
        RequestsReachingQt pngRequests("image/png");
        SystemPasteboard pasteboard; // its server's filter runs before the counter
        const QByteArray png = largeStoredPng();
        QVERIFY(png.size() > 3'000'000);
        pasteboard.clearContents();
        pasteboard.writeEncodedImage(png, {});
        QCOMPARE(readAs(u"image/png"_s), png);
        QCOMPARE(readAs(u"image/png"_s), png);
        QCOMPARE(pngRequests.count(), 0);
        QVERIFY(readAs(u"TARGETS"_s).contains("image/png"));
        QCOMPARE(QImage::fromData(readAs(u"image/bmp"_s), "BMP").size(), QSize(1200, 900));
    }

    // A client that asks and closes its window before the answer costs nothing: the next
    // client is answered in full.
    void aRequestorThatVanishesLeavesTheNextOneServed()
    {
        Pasteboard &pasteboard = TestSupport::services().pasteboard();
        const QByteArray png = largeStoredPng();
        pasteboard.clearContents();
        pasteboard.writeEncodedImage(png, {});
        askAndVanish();
        QCOMPARE(readAs(u"image/png"_s), png);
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
