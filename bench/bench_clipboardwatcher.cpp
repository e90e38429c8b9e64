// Costs of the clipboard watcher on the main thread: an idle poll, the stall while a 4K image
// is captured, and what stays resident after many large captures.
#include "core/Notifications.h"
#include "services/ClipboardWatcher.h"
#include "support/FakePasteboard.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>

#include <malloc.h>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// A screen-like picture: a gradient with a few blocks, different for every seed.
QImage screenshot(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 91 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i) {
        const int x = (seed * 131 + i * 977) % kWidth;
        const int y = (seed * 71 + i * 613) % kHeight;
        painter.fillRect(x, y, 300, 120, QColor::fromHsv((i * 29 + seed) % 360, 180, 200));
        painter.drawText(x + 10, y + 60, QStringLiteral("window %1 of capture %2").arg(i).arg(seed));
    }
    return image;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class ClipboardWatcherBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void idlePollTick();
    void mainThreadStallCapturing4kImage();
    void residentMemoryAfterTwentyCaptures();

private:
    // Captures the pasteboard's image and waits for its announcement; returns the longest
    // time the main loop went without turning meanwhile (checked by a 1 ms timer), in ms.
    double captureAndMeasureStall();

    TestSupport::FakePasteboard &m_pasteboard = TestSupport::fakePasteboard();
};

void ClipboardWatcherBench::initTestCase()
{
    TestSupport::services().watcher().setUploadStarter([](const ClipboardEntry &, const QByteArray &) {});
    TestSupport::services().watcher().start();
}

void ClipboardWatcherBench::idlePollTick()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    QBENCHMARK {
        watcher.checkClipboard();
    }
}

double ClipboardWatcherBench::captureAndMeasureStall()
{
    QSignalSpy changed(&Notifications::shared(), &Notifications::clipboardChanged);
    QElapsedTimer sinceLastTurn;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestGapNs = qMax(longestGapNs, sinceLastTurn.nsecsElapsed());
        sinceLastTurn.restart();
    });
    ticker.start();
    sinceLastTurn.start();
    QElapsedTimer poll;
    poll.start();
    TestSupport::services().watcher().checkClipboard();
    longestGapNs = qMax(longestGapNs, poll.nsecsElapsed());
    sinceLastTurn.restart();
    if (!changed.wait(60000))
        qWarning("capture not announced");
    return double(longestGapNs) / 1e6;
}

void ClipboardWatcherBench::mainThreadStallCapturing4kImage()
{
    m_pasteboard.copyImage(screenshot(1));
    QElapsedTimer total;
    total.start();
    const double stallMs = captureAndMeasureStall();
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    qInfo("4K capture: longest main-loop stall %.2f ms; copy to announcement %.0f ms", stallMs, totalMs);
    QVERIFY(stallMs < 50);
}

void ClipboardWatcherBench::residentMemoryAfterTwentyCaptures()
{
    m_pasteboard.copyNothing();
    TestSupport::services().watcher().checkClipboard();
    const qint64 before = residentKiB();
    double worstStall = 0;
    for (int i = 0; i < 20; ++i) {
        m_pasteboard.copyImage(screenshot(100 + i));
        worstStall = qMax(worstStall, captureAndMeasureStall());
    }
    m_pasteboard.copyNothing(); // the fake no longer holds the last picture
    TestSupport::services().watcher().checkClipboard();
    QCoreApplication::processEvents();
    const qint64 after = residentKiB();
    // What the allocator keeps cached for reuse, as opposed to memory still in use.
    malloc_trim(0);
    const qint64 trimmed = residentKiB();
    qInfo("20 4K captures: resident %lld KiB before, %lld KiB after (%+lld KiB), %lld KiB once the "
          "allocator returns its free pages (%+lld KiB); worst stall %.2f ms",
          before, after, after - before, trimmed, trimmed - before, worstStall);
}

ZELMIO_TEST_MAIN_WITH(ClipboardWatcherBench, TestSupport::fakeParts({.clipboard = true}))
#include "bench_clipboardwatcher.moc"
