// Pasting a large image card into another X client: the main thread's share from the click on
// the card to the last byte the client receives. Needs the xcb platform and xclip:
//   xvfb-run -a build-rel/bench/bench_imagepaste
#include "models/ClipboardEntry.h"
#include "models/ImageDecoder.h"
#include "platform/Pasteboard.h"
#include "services/ClipboardWatcher.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A 4000 x 3000 screenshot-like picture: flat areas and a band of noise, a few MB as PNG.
QImage screenshot()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QRandomGenerator generator(11);
    for (int y = 1000; y < 1600; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 4000; ++x)
            line[x] = generator.generate() | 0xFF000000u;
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Served
{
    double mainThreadMs = 0; // CPU time of the main thread from the click to the last byte
    double clickMs = 0;      // the click itself (building and offering the data)
    double longestStallMs = 0;
    qsizetype bytes = 0;
};

} // namespace

class ImagePasteBench final : public QObject
{
    Q_OBJECT

private:
    QImage m_image;
    QByteArray m_png;
    QByteArray m_jpeg;
    QString m_file;

    // Runs `click`, then lets xclip in another process read "image/png" while the main loop
    // turns.
    Served serve(const std::function<void()> &click)
    {
        Served served;
        const double cpuBefore = threadCpuMs();
        QElapsedTimer clickTimer;
        clickTimer.start();
        click();
        served.clickMs = double(clickTimer.nsecsElapsed()) / 1e6;
        TestSupport::StallProbe probe;
        QProcess xclip;
        // Straight into a file: reading megabytes from xclip's pipe here would count this
        // process's own reading as the main thread's serving.
        QTemporaryFile received;
        received.open();
        xclip.setStandardOutputFile(received.fileName());
        xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/png"_s});
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 60000))
            qWarning("xclip did not finish");
        served.mainThreadMs = threadCpuMs() - cpuBefore;
        served.longestStallMs = std::max(probe.longestMs(), served.clickMs);
        served.bytes = QFileInfo(received.fileName()).size();
        return served;
    }

    static void report(const char *what, const Served &served)
    {
        qInfo("%s: main thread %.1f ms CPU (click %.2f ms), longest main-loop turn %.1f ms, %lld bytes served",
              what, served.mainThreadMs, served.clickMs, served.longestStallMs, qlonglong(served.bytes));
    }

    static ClipboardEntry imageEntry(const QString &display)
    {
        ClipboardEntry entry;
        entry.id = u"4000x3000"_s;
        entry.contentType = u"image"_s;
        entry.displayImageData = display;
        entry.isThumbnail = false;
        return entry;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"xclip"_s).isEmpty())
            QSKIP("needs the xcb platform and xclip: run under xvfb-run");
        TestSupport::services().settings().update([](AppSettings &settings) { settings.hideAfterPaste = false; });
        m_image = screenshot();
        m_png = encoded(m_image, "PNG");
        m_jpeg = encoded(m_image, "JPEG");
        const QString folder = SupportFolder::file(u"Images"_s);
        QDir().mkpath(folder);
        m_file = folder + u"/BENCH.png"_s;
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_png);
        qInfo("4000 x 3000 PNG: %lld bytes; JPEG: %lld bytes", qlonglong(m_png.size()), qlonglong(m_jpeg.size()));
    }

    void cardClickToServedData_data()
    {
        // 0 capture file, 1 cached original as Base64, 2 old re-encoding, 3 a JPEG original as
        // Base64, 4 the former JPEG copy (decoded on the main thread, encoded on a worker)
        QTest::addColumn<int>("source");
        QTest::newRow("capture file") << 0;
        QTest::newRow("original as Base64 display data") << 1;
        QTest::newRow("re-encoded on request (the former offer)") << 2;
        QTest::newRow("JPEG original as Base64 display data") << 3;
        QTest::newRow("JPEG decoded on the main thread (the former copy)") << 4;
    }

    void cardClickToServedData()
    {
        QFETCH(int, source);
        MainViewModel vm(TestSupport::services());
        const QByteArray &original = source >= 3 ? m_jpeg : m_png;
        const ClipboardEntry entry = imageEntry(source == 0 ? m_file : QString::fromLatin1(original.toBase64()));
        std::function<void()> click = [&] { vm.copyItem(entry); };
        if (source == 2) {
            click = [this] {
                QImage decoded = QImage::fromData(m_png);
                QGuiApplication::clipboard()->setImage(decoded, QClipboard::Clipboard);
            };
        } else if (source == 4) {
            click = [this] {
                TestSupport::services().pasteboard().clearContents();
                TestSupport::services().pasteboard().writeImage(ImageDecoder::decode(m_jpeg));
            };
        }
        for (int round = 0; round < 3; ++round) {
            const Served served = serve(click);
            report(QTest::currentDataTag(), served);
            QVERIFY(served.bytes > 0);
        }
        TestSupport::services().watcher().setIgnoringNext(false);
    }
};

ZELMIO_TEST_MAIN(ImagePasteBench)
#include "bench_imagepaste.moc"
