/*
 * Each test function builds its own 2,000-row model with fill, puts a list over it with
 * hiddenList, and shows it only when the measurement starts. FrameCounter, installed on the
 * viewport, tells when the first frame has been painted or that scrolled frames were painted at
 * all. imagesSettled is polled after each scroll step until the list's image loader has nothing
 * pending, so the timed or measured state never includes a decode still in flight.
 */
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/CardImageLoader.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/ClipboardListView.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>

#include <malloc.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The popup's card list with a full history loaded: how long showing it takes on the main
// thread, what it adds to resident memory, and how long one scrolled frame takes to paint.
namespace {

// kEntryRole is the role fill stores each ClipboardEntry under and hiddenList tells the list to
// read.
constexpr int kItems = 2000;
constexpr int kEntryRole = Qt::UserRole + 1;

// Field 1 of statm is the resident page count, multiplied by the page size. Returns 0 if the file
// can't be read or has fewer than two fields.
qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The seed fixes the rectangles and colours, so each seed gives a distinct PNG. The 80 x 60
// rectangles start below x 600 and y 360, so they stay mostly inside the 640 x 400 image.
QString pictureBase64(int seed)
{
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QRandomGenerator generator(seed);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(generator.bounded(600), generator.bounded(360), 80, 60,
                         QColor::fromRgb(generator.generate()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// 2,000 entries: three texts of varied length for every image; each of the 500 images a
// distinct 640 x 400 PNG in Base64, as the service sends a page.
void fill(QStandardItemModel &model)
{
    QList<QStandardItem *> items;
    items.reserve(kItems);
    const QString words = u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "_s;
    static QList<QString> pictures; // made once for every test function: encoding takes seconds
    if (pictures.isEmpty()) {
        for (int i = 0; i < kItems / 4; ++i)
            pictures.append(pictureBase64(i));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kItems; ++i) {
        ClipboardEntry entry;
        entry.id = QString::number(100000 + i);
        entry.createdAt = now.addSecs(-37 * i);
        // Rows 3, 7, 11, … are images, and row i takes pictures[i / 4], so the last image row,
        // 1999, takes pictures[499]. Rows where i % 8 == 3 (3, 11, 19, …) are marked as
        // thumbnails, and rows 7, 15, … are not.
        if (i % 4 == 3) {
            entry.contentType = u"image"_s;
            entry.displayImageData = pictures[i / 4];
            entry.isThumbnail = i % 8 == 3;
        } else {
            // Rows divisible by 5 are URLs. The text repeats the word run 1 to 30 times, e.g. row
            // 29 holds 30 copies.
            entry.contentType = i % 5 == 0 ? u"url"_s : u"text"_s;
            entry.content = words.repeated(1 + i % 30);
            entry.isThumbnail = false;
        }
        entry.isBookmarked = i % 7 == 0;
        entry.uploadFailed = i % 50 == 1;
        auto *item = new QStandardItem;
        item->setData(QVariant::fromValue(entry), kEntryRole);
        items.append(item);
    }
    model.invisibleRootItem()->appendRows(items);
}

// Walks all 2,000 rows on each call and returns false at the first row whose image key is still
// pending. Rows with an empty key, the texts, are skipped.
bool imagesSettled(ClipboardListView &list, QStandardItemModel &model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto entry = model.index(row, 0).data(kEntryRole).value<ClipboardEntry>();
        const QString key = ClipboardCardDelegate::imageKeyOf(entry);
        if (!key.isEmpty() && list.images().isPending(key))
            return false;
    }
    return true;
}

// Counts the frames the list's viewport paints.
class FrameCounter final : public QObject
{
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        // Returning false lets the paint event through to the viewport.
        return false;
    }
};

// The list is sized but not shown, so the caller decides when layout and painting begin.
std::unique_ptr<ClipboardListView> hiddenList(QAbstractItemModel *model)
{
    auto list = std::make_unique<ClipboardListView>(TestSupport::services().http(), TestSupport::services().config());
    list->setEntryRole(kEntryRole);
    list->resize(420, 640);
    list->setModel(model);
    return list;
}

} // namespace

class ClipboardListBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showHiddenList()
    {
        QStandardItemModel model;
        fill(model);
        QStandardItemModel empty;
        QList<qint64> nanoseconds;
        // Nine rounds, so the median is element 4 after sorting.
        for (int round = 0; round < 9; ++round) {
            auto list = hiddenList(&model);
            FrameCounter counter;
            list->viewport()->installEventFilter(&counter);
            // Pending events are drained before the timer starts, so they are not counted as the
            // show's cost.
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            // Shown, laid out and painted: everything until the first frame is on screen.
            list->show();
            while (counter.frames == 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents();
            nanoseconds.append(timer.nsecsElapsed());
            // Exactly one frame is expected: a second paint would mean the first frame was
            // redrawn.
            QCOMPARE(counter.frames, 1);
        }
        std::sort(nanoseconds.begin(), nanoseconds.end());
        qInfo("show a hidden list of %d cards (layout + first frame): median %.2f ms, worst %.2f ms",
              kItems, nanoseconds[nanoseconds.size() / 2] / 1e6, nanoseconds.last() / 1e6);
        // The median must stay under 16 ms, about one frame at 60 Hz.
        QVERIFY(nanoseconds[nanoseconds.size() / 2] < 16'000'000);
    }

    void residentMemory()
    {
        QStandardItemModel model;
        fill(model);
        QStandardItemModel empty;
        // The baseline is an empty list that is shown and exposed, so the window's own cost
        // cancels out. malloc_trim hands free heap pages back, so the difference reflects memory
        // still in use.
        auto emptyList = hiddenList(&empty);
        emptyList->show();
        QVERIFY(QTest::qWaitForWindowExposed(emptyList.get()));
        malloc_trim(0);
        const qint64 before = residentBytes();

        auto list = hiddenList(&model);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // Scroll through the whole list so every picture is decoded once and cached.
        QScrollBar *bar = list->verticalScrollBar();
        // Steps of 320 px, half the 640 px height, so every row passes through the viewport.
        for (int value = 0; value <= bar->maximum(); value += 320) {
            bar->setValue(value);
            list->viewport()->repaint();
            QTRY_VERIFY_WITH_TIMEOUT(imagesSettled(*list, model), 60000);
        }
        list->viewport()->repaint();
        malloc_trim(0);
        const qint64 after = residentBytes();
        int decoded = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto entry = model.index(row, 0).data(kEntryRole).value<ClipboardEntry>();
            decoded += list->images().cached(ClipboardCardDelegate::imageKeyOf(entry)) ? 1 : 0;
        }
        qInfo("%d image rows with a cached picture", decoded);
        qInfo("resident memory: list of %d cards scrolled end to end %+.1f MB over an empty list",
              kItems, (after - before) / 1048576.0);
        QVERIFY(after - before < 40LL * 1024 * 1024);
    }

    void scrollFrame_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::newRow("scroll") << false;
        QTest::newRow("scroll, a card hovered") << true;
    }

    void scrollFrame()
    {
        QFETCH(bool, hovered);
        QStandardItemModel model;
        fill(model);
        auto list = hiddenList(&model);
        list->setHoverFadeDuration(0);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        FrameCounter counter;
        list->viewport()->installEventFilter(&counter);
        QScrollBar *bar = list->verticalScrollBar();
        // The first 6,000 px are scrolled and settled beforehand, so every position the benchmark
        // visits already has its pictures cached.
        for (int value = 0; value <= 6000; value += 320) {
            bar->setValue(value);
            list->viewport()->repaint();
            QTRY_VERIFY_WITH_TIMEOUT(imagesSettled(*list, model), 60000);
        }
        if (hovered) {
            // (200, 200) lies inside the 420 x 640 viewport, so the card under that point is
            // hovered during the measured frames.
            QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), QPointF(200, 200), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &move);
        }
        int value = 0;
        // The position advances 23 px per iteration and wraps at 6,000 (23, 46, … 5,980, then 3),
        // staying within the warmed range. repaint() paints synchronously, so each iteration times
        // one full frame.
        QBENCHMARK {
            value = (value + 23) % 6000;
            bar->setValue(value);
            list->viewport()->repaint();
        }
        QVERIFY(counter.frames > 0);
    }
};

ZELMIO_TEST_MAIN(ClipboardListBench)
#include "bench_clipboardlist.moc"
