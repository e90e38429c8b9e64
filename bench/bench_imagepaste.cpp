// Pasting a large image card into another X client: the main thread's share from the click on
// the card to the last byte the client receives. Needs the xcb platform and xclip:
//   xvfb-run -a build-rel/bench/bench_imagepaste
#include "models/ClipboardEntry.h"
#include "models/ImageDecoder.h"
#include "platform/Pasteboard.h"
#include "services/ClipboardWatcher.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <optional>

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
    double clickMs = 0;      // the click's own turn
    double copiedMs = 0;     // from the click to the clipboard written (a worker may read first)
    double longestCopyTurnMs = 0; // the longest main-loop turn from the click to the clipboard written
    double longestStallMs = 0;    // and from there to the last byte served
    double startingXclipMs = 0; // the benchmark's own share: forking the client
    qsizetype bytes = 0;
};

// What a click that finishes within its own turn hands back.
QCoro::Task<void> finished()
{
    co_return;
}

} // namespace

class ImagePasteBench final : public QObject
{
    Q_OBJECT

private:
    QImage m_image;
    QByteArray m_png;
    QByteArray m_jpeg;
    QString m_file;

    // Runs `click` and waits for the copy it started, then lets xclip in another process read
    // "image/png" while the main loop turns.
    // With `probed`, a 1 ms timer records the longest main-loop turn; its own wake-ups cost the
    // main thread CPU (about 0.1 ms each on this loaded machine), so the CPU figure comes from
    // rounds without it.
    Served serve(const std::function<QCoro::Task<void>()> &click, bool probed)
    {
        Served served;
        std::optional<TestSupport::StallProbe> probe;
        if (probed)
            probe.emplace();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer clickTimer;
        clickTimer.start();
        QCoro::Task<void> copy = click();
        const qint64 clickNs = clickTimer.nsecsElapsed();
        served.clickMs = double(clickNs) / 1e6;
        if (probe)
            probe->include(clickNs); // run directly, not from the loop
        TestSupport::await(std::move(copy), 60000);
        served.copiedMs = double(clickTimer.nsecsElapsed()) / 1e6;
        if (probe)
            served.longestCopyTurnMs = probe->longestMs();
        std::optional<TestSupport::StallProbe> servingProbe;
        if (probed)
            servingProbe.emplace();
        QProcess xclip;
        // Straight into a file: reading megabytes from xclip's pipe here would count this
        // process's own reading as the main thread's serving.
        QTemporaryFile received;
        received.open();
        xclip.setStandardOutputFile(received.fileName());
        const double cpuBeforeStart = threadCpuMs();
        xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/png"_s});
        served.startingXclipMs = threadCpuMs() - cpuBeforeStart;
        // A loop that turns for every event: QTest::qWaitFor sleeps 10 ms between its turns,
        // which the probe would count as the main thread's.
        QEventLoop untilRead;
        QObject::connect(&xclip, &QProcess::finished, &untilRead, &QEventLoop::quit);
        QObject::connect(&xclip, &QProcess::errorOccurred, &untilRead, &QEventLoop::quit);
        QTimer::singleShot(60000, &untilRead, &QEventLoop::quit);
        if (xclip.state() != QProcess::NotRunning)
            untilRead.exec();
        if (xclip.state() != QProcess::NotRunning)
            qWarning("xclip did not finish");
        served.mainThreadMs = threadCpuMs() - cpuBefore;
        served.longestStallMs = servingProbe ? servingProbe->longestMs() : 0;
        served.bytes = QFileInfo(received.fileName()).size();
        return served;
    }

    static void report(const char *what, const Served &served, bool probed)
    {
        if (probed) {
            qInfo("%s: longest main-loop turn %.1f ms while copying (copied after %.1f ms), %.1f ms while serving",
                  what, served.longestCopyTurnMs, served.copiedMs, served.longestStallMs);
            return;
        }
        qInfo("%s: main thread %.1f ms CPU, of which %.1f ms starting xclip (click's turn %.2f ms, copied "
              "after %.1f ms), %lld bytes served",
              what, served.mainThreadMs, served.startingXclipMs, served.clickMs, served.copiedMs,
              qlonglong(served.bytes));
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
        std::function<QCoro::Task<void>()> click = [&] { return vm.copyItem(entry); };
        if (source == 2) {
            click = [this] {
                QImage decoded = QImage::fromData(m_png);
                QGuiApplication::clipboard()->setImage(decoded, QClipboard::Clipboard);
                return finished();
            };
        } else if (source == 4) {
            click = [this] {
                TestSupport::services().pasteboard().clearContents();
                TestSupport::services().pasteboard().writeImage(ImageDecoder::decode(m_jpeg));
                return finished();
            };
        }
        // Five rounds for the CPU, then three with the probe for the turns.
        for (int round = 0; round < 8; ++round) {
            const bool probed = round >= 5;
            const Served served = serve(click, probed);
            report(QTest::currentDataTag(), served, probed);
            QVERIFY(served.bytes > 0);
        }
        TestSupport::services().watcher().setIgnoringNext(false);
    }
};

ZELMIO_TEST_MAIN(ImagePasteBench)
#include "bench_imagepaste.moc"
