// Large pictures in the windows that show them: the main thread while twenty search results
// with 2,000 x 2,000 images arrive, and resident memory around the image viewer.
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_imageviews
#include "models/ClipboardEntry.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/ImageViewerView.h"
#include "views/SearchResultCard.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A picture with flat areas and a band of noise, so it compresses like a screenshot.
QByteArray screenshotPng(int width, int height, quint32 seed)
{
    // Format_RGB32 carries no alpha to encode, and the light grey fill makes the large flat areas
    // that PNG compresses well.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QRandomGenerator generator(seed);
    // The noise band starts a third of the way down and covers a fifth of the height: for 2,000
    // rows that is rows 666 to 1065, 400 rows.
    for (int y = height / 3; y < height / 3 + height / 5; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Each pixel gets a random colour with its top byte forced to 0xFF, as RGB32 expects; a
        // given seed always yields the same picture.
        for (int x = 0; x < width; ++x)
            line[x] = generator.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the first number after a field name in /proc/self/status, or -1 if the file won't open
// or the field is absent; "VmRSS:   123456 kB" trims to "123456 kB" and yields 123456.
qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class ImageViewsBench final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds twenty cards for 2,000 x 2,000 images three times, each into a fresh list, and
    // reports how long the main loop stalls until every card shows its picture.
    void twentySearchResultsArrive()
    {
        QList<ClipboardEntry> results;
        for (int i = 0; i < 20; ++i) {
            ClipboardEntry entry;
            entry.id = QString::number(i);
            entry.contentType = u"image"_s;
            entry.displayImageData = QString::fromLatin1(screenshotPng(2000, 2000, quint32(i + 1)).toBase64());
            entry.isThumbnail = true;
            results << entry;
        }
        qInfo("each result: %lld characters of Base64", qlonglong(results.first().displayImageData->size()));
        for (int round = 0; round < 3; ++round) {
            QWidget list;
            auto *column = new QVBoxLayout(&list);
            list.resize(440, 600);
            list.show();
            // Showing the list and handling its events before the probe exists keeps the first
            // show out of the measured turns.
            QCoreApplication::processEvents();
            TestSupport::StallProbe probe;
            QElapsedTimer sinceArrival;
            sinceArrival.start();
            // As the search window builds its list: every card in one turn.
            QElapsedTimer building;
            building.start();
            QList<SearchResultCard *> cards;
            for (const ClipboardEntry &entry : results) {
                cards << new SearchResultCard(entry, [] {}, &list);
                column->addWidget(cards.last());
            }
            // Card building happens in one turn before the probe starts waiting, so its duration
            // is handed to the probe directly.
            probe.include(building.nsecsElapsed());
            const double buildMs = double(building.nsecsElapsed()) / 1e6;
            // A card that still lacks its picture after 120 s fails the test.
            QVERIFY(probe.waitUntil([&] {
                return std::all_of(cards.begin(), cards.end(), [](auto *card) { return card->hasPicture(); });
            }, 120000));
            qInfo("round %d: cards built in %.1f ms; all pictures in %.0f ms; longest main-loop turn %.1f ms; "
                  "most main-thread CPU in one turn %.1f ms",
                  round, buildMs, double(sinceArrival.nsecsElapsed()) / 1e6, probe.longestMs(), probe.mostCpuMs());
        }
    }

    void residentMemoryAroundTheViewer()
    {
        QList<QByteArray> originals;
        for (int i = 0; i < 5; ++i)
            originals << screenshotPng(4000, 3000, quint32(100 + i));
        // Gives free heap pages back to the system, so the idle reading isn't raised by memory
        // freed while building the PNGs.
        malloc_trim(0);
        QTest::qWait(50);
        const qint64 idle = statusKb("VmRSS:");
        qint64 peakOpen = 0;
        for (const QByteArray &original : originals) {
            auto *view = new ImageViewerView(original, u"Image Viewer"_s, TestSupport::services().pasteboard());
            view->resize(800, 600);
            view->show();
            QTest::qWait(30);
            // Only the highest of the five readings is kept, each taken 30 ms after a viewer is
            // shown.
            peakOpen = std::max(peakOpen, statusKb("VmRSS:"));
            view->close();
            // Each viewer is destroyed before the next opens, so every peak reflects a single open
            // viewer.
            delete view;
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        // Compared with idle, this shows how much stays resident once all viewers are gone.
        const qint64 after = statusKb("VmRSS:");
        qInfo("RSS idle %lld KiB; highest while a viewer was open %lld KiB (%+lld); after closing %lld KiB (%+lld)",
              idle, peakOpen, peakOpen - idle, after, after - idle);
    }
};

ZELMIO_TEST_MAIN(ImageViewsBench)
#include "bench_imageviews.moc"
