/*
 * Tests ClipboardWatcher against a fake pasteboard. Copies are made on the fake, and the watcher
 * is then polled directly with checkClipboard or left to its own timer. Captures are observed as
 * Notifications::clipboardChanged entries and as calls to an upload starter, which the fixture
 * replaces with a recorder. init restarts the watcher, clears its ignore flag and primes it with a
 * unique text capture before spying. cleanup stops the watcher and restores the real starter and
 * the default poll interval. The tests cover start and stop, repeat dropping, trimming, link
 * classification, skipping the app's own writes and secret content, polling inside nested event
 * loops, and image capture on a worker thread with its ordering and fallback paths.
 */
#include "core/Notifications.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/SettingsManager.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/ModalLoop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

using TestSupport::FakePasteboard;

namespace {

QImage solidImage(int width, int height, QColor colour)
{
    // ARGB32, so these images compare equal to saved images read back and converted to ARGB32.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A picture with detail in it, so its PNG takes a while to encode.
QImage noisyImage(int width, int height)
{
    // Every pixel comes from a linear congruential step on a fixed seed. The picture is the same
    // on every run but full of detail, so its PNG is slow to encode.
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = seed;
        }
    }
    return image;
}

} // namespace

class ClipboardWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contentPresentAtStartIsNotCaptured();
    void repeatsOfTheLastCaptureAreDropped();
    void trimmingAndBlankTexts_data();
    void trimmingAndBlankTexts();
    void linkDetection_data();
    void linkDetection();
    void ownWritesAreSkippedOnce();
    void secretContentIsNotCaptured();
    void pollingGoesOnWhileAnotherLoopRuns_data();
    void pollingGoesOnWhileAnotherLoopRuns();
    void pollIsArmedOnlyByAChange_data();
    void pollIsArmedOnlyByAChange();
    void stopEndsCaptureWorkUnderWay();
    void outputsComeInOrder();
    void imageCaptureWritesThePng();
    void imageRepeatsAreJudgedByContent();
    void imageWinsOverItsCaption();
    void undecodableImageCapturesNothing();
    void encodedImageIsDecodedAndStoredAsPng();
    void capturesStayInCopyOrderBehindALargeImage();
    void unwritableImagesFolderFallsBackToBase64();
    void startTwiceKeepsOneTimerAndTheTimerPolls();

private:
    QStringList capturedContents() const;
    void copyAndPoll(const QString &text);
    // Restarts the watcher polling on its own timer, quickly, with no poll due.
    void restartWithFastTimer();

    // Points at the shared fake that the services own; it is not deleted here and is reset to null
    // in cleanup.
    FakePasteboard *m_pasteboard = nullptr; // the services' own
    // Created in init after the priming capture, so that capture is not counted.
    std::unique_ptr<QSignalSpy> m_changed;
    // Each (entry, PNG bytes) pair handed to the upload starter; the bytes are empty for text.
    QList<QPair<ClipboardEntry, QByteArray>> m_uploads;
    // Incremented per test so that each priming text differs from the previous test's, which would
    // otherwise be dropped as a repeat.
    int m_resetCounter = 0;
};

void ClipboardWatcherTest::init()
{
    m_pasteboard = &TestSupport::fakePasteboard();
    m_pasteboard->reset();
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    // Stop before start so every test begins from a fresh start, whatever the previous test left
    // running.
    watcher.stop();
    watcher.setIgnoringNext(false);
    m_uploads.clear();
    watcher.setUploadStarter([this](const ClipboardEntry &entry, const QByteArray &png) {
        m_uploads.append({entry, png});
    });
    watcher.start();
    // A capture of a text no row uses, so no row's first copy is taken for a repeat.
    copyAndPoll(QStringLiteral("reset %1").arg(++m_resetCounter));
    m_changed = std::make_unique<QSignalSpy>(&Notifications::shared(), &Notifications::clipboardChanged);
    // Cleared again because the priming capture was recorded as an upload.
    m_uploads.clear();
}

void ClipboardWatcherTest::cleanup()
{
    TestSupport::services().watcher().stop();
    TestSupport::services().watcher().setUploadStarter({});
    // Tests that shorten the interval would otherwise leave it short for the next test.
    TestSupport::services().watcher().setPollInterval(ClipboardWatcher::kPollIntervalMs);
    m_changed.reset();
    m_pasteboard = nullptr;
}

QStringList ClipboardWatcherTest::capturedContents() const
{
    QStringList contents;
    for (const QList<QVariant> &arguments : *m_changed) {
        const auto entry = arguments.at(0).value<ClipboardEntry>();
        // Image entries have no content, so they appear as "<image>" in the list.
        contents << entry.content.value_or(QStringLiteral("<image>"));
    }
    return contents;
}

void ClipboardWatcherTest::copyAndPoll(const QString &text)
{
    m_pasteboard->copyText(text);
    // Text captures are announced during this call, so tests can check the spy straight after it.
    TestSupport::services().watcher().checkClipboard();
}

void ClipboardWatcherTest::contentPresentAtStartIsNotCaptured()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.stop();
    m_pasteboard->copyText(QStringLiteral("copied before sign-in"));
    watcher.start();
    // start() takes what is already on the clipboard as seen, so polling without a new change
    // captures nothing.
    watcher.checkClipboard();
    QCOMPARE(m_changed->size(), 0);
    copyAndPoll(QStringLiteral("first real copy"));
    QCOMPARE(capturedContents(), QStringList{QStringLiteral("first real copy")});

    // stopped: the clipboard is not read at all, however long the change waits
    watcher.stop();
    // A 5 ms interval makes the following 50 ms wait cover ten periods in which a running poll
    // would have read the clipboard.
    watcher.setPollInterval(5);
    const int readsBefore = m_pasteboard->readsAsked();
    m_pasteboard->copyText(QStringLiteral("while signed out"));
    QVERIFY(!watcher.isRunning());
    QVERIFY(!watcher.isPollArmed());
    QTest::qWait(50); // ten poll periods
    // An unchanged read count shows the stopped watcher did not touch the clipboard.
    QCOMPARE(m_pasteboard->readsAsked(), readsBefore);
    QCOMPARE(m_changed->size(), 1);
}

void ClipboardWatcherTest::repeatsOfTheLastCaptureAreDropped()
{
    // Only a repeat of the latest capture is dropped; "A" after "B" is captured again.
    copyAndPoll(QStringLiteral("A"));
    copyAndPoll(QStringLiteral("A"));
    QCOMPARE(capturedContents(), QStringList{QStringLiteral("A")});

    copyAndPoll(QStringLiteral("B"));
    copyAndPoll(QStringLiteral("A"));
    QCOMPARE(capturedContents(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));

    // each capture is a new entry with a fresh upper-case local id
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> ids;
    for (const QList<QVariant> &arguments : *m_changed) {
        const auto entry = arguments.at(0).value<ClipboardEntry>();
        QVERIFY2(uuid.match(entry.id).hasMatch(), qPrintable(entry.id));
        ids.insert(entry.id);
        QCOMPARE(entry.contentType, QStringLiteral("text"));
        // Text entries start not uploading, not failed, not bookmarked and with isThumbnail set.
        QVERIFY(!entry.isUploading && !entry.uploadFailed && !entry.isBookmarked && entry.isThumbnail);
        QVERIFY(!entry.displayImageData && !entry.filePath && !entry.thumbnail);
        // Allows a minute of slack against the current UTC time.
        QVERIFY(qAbs(entry.createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }
    // Three captures produce three distinct ids.
    QCOMPARE(ids.size(), 3);
    // the text upload gets the entry and no image bytes
    QCOMPARE(m_uploads.size(), 3);
    QVERIFY(m_uploads.at(0).second.isEmpty());
}

void ClipboardWatcherTest::trimmingAndBlankTexts_data()
{
    // The texts are copied and polled in order; "captured" lists the contents announced, in order.
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("captured");
    QTest::newRow("surrounding spaces trimmed") << QStringList{QStringLiteral("  word  ")} << QStringList{QStringLiteral("word")};
    QTest::newRow("line breaks trimmed") << QStringList{QStringLiteral("\n\tline one\nline two\r\n")}
                                          << QStringList{QStringLiteral("line one\nline two")};
    // Text that trims to nothing is not captured at all.
    QTest::newRow("blank captures nothing") << QStringList{QStringLiteral("  \n ")} << QStringList{};
    QTest::newRow("blank twice, then text")
        << QStringList{QStringLiteral(" \n"), QStringLiteral(" \n"), QStringLiteral("after")}
        << QStringList{QStringLiteral("after")};
    // " x " after "x" is captured again although both trim to "x".
    QTest::newRow("differs only by white space")
        << QStringList{QStringLiteral("x"), QStringLiteral(" x ")} << QStringList{QStringLiteral("x"), QStringLiteral("x")};
    QTest::newRow("empty text") << QStringList{QString()} << QStringList{};
}

void ClipboardWatcherTest::trimmingAndBlankTexts()
{
    QFETCH(QStringList, copies);
    QFETCH(QStringList, captured);
    for (const QString &copy : copies)
        copyAndPoll(copy);
    QCOMPARE(capturedContents(), captured);
}

// Only a trimmed text that is a single whole link counts as url. Surrounding words, two links,
// trailing punctuation, wrapping parentheses, a bare scheme, file names, version numbers and other
// schemes stay text.
void ClipboardWatcherTest::linkDetection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("contentType");
    const QString url = QStringLiteral("url");
    const QString text = QStringLiteral("text");
    QTest::newRow("https") << QStringLiteral("https://example.com") << url;
    QTest::newRow("with path and query") << QStringLiteral("https://example.com/a/b?q=1&r=2#top") << url;
    QTest::newRow("trimmed first") << QStringLiteral("  http://example.org/x \n") << url;
    QTest::newRow("ftp") << QStringLiteral("ftp://files.example.net/pub") << url;
    QTest::newRow("loopback with port") << QStringLiteral("http://127.0.0.1:8080/health") << url;
    QTest::newRow("www host") << QStringLiteral("www.example.com") << url;
    QTest::newRow("bare domain") << QStringLiteral("example.org/docs") << url;
    QTest::newRow("e-mail") << QStringLiteral("someone@example.com") << url;
    QTest::newRow("balanced parenthesis") << QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)") << url;
    QTest::newRow("words around a link") << QStringLiteral("see https://example.com now") << text;
    QTest::newRow("two links") << QStringLiteral("https://a.example.com https://b.example.com") << text;
    QTest::newRow("link with a full stop") << QStringLiteral("https://example.com.") << text;
    QTest::newRow("in parentheses") << QStringLiteral("(https://example.com)") << text;
    QTest::newRow("scheme only") << QStringLiteral("http://") << text;
    QTest::newRow("file name") << QStringLiteral("main.cpp") << text;
    QTest::newRow("version number") << QStringLiteral("1.2.3") << text;
    QTest::newRow("plain word") << QStringLiteral("hello") << text;
    QTest::newRow("other scheme") << QStringLiteral("javascript:alert(1)") << text;
}

void ClipboardWatcherTest::linkDetection()
{
    QFETCH(QString, text);
    QFETCH(QString, contentType);
    copyAndPoll(text);
    QCOMPARE(m_changed->size(), 1);
    const auto entry = m_changed->at(0).at(0).value<ClipboardEntry>();
    QCOMPARE(entry.contentType, contentType);
    // The stored content is the trimmed text.
    QCOMPARE(entry.content, std::optional<QString>(text.trimmed()));
}

void ClipboardWatcherTest::ownWritesAreSkippedOnce()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.setIgnoringNext(true);
    // The flag survives a poll that finds no change and waits for the next real change.
    watcher.checkClipboard(); // no change yet: the flag waits for one
    QVERIFY(watcher.isIgnoringNext());

    // Clear then write, the way the app writes the clipboard itself.
    m_pasteboard->clearContents();
    m_pasteboard->writeText(QStringLiteral("written by the history window"));
    watcher.checkClipboard();
    // The one change consumes the flag without being captured.
    QVERIFY(!watcher.isIgnoringNext());
    QCOMPARE(m_changed->size(), 0);

    watcher.checkClipboard();
    QCOMPARE(m_changed->size(), 0);
    copyAndPoll(QStringLiteral("copied elsewhere"));
    QCOMPARE(capturedContents(), QStringList{QStringLiteral("copied elsewhere")});

    // an image written by the app is skipped the same way: not even read, so no capture can
    // follow later from a worker; the next image copied elsewhere is the next capture
    watcher.setIgnoringNext(true);
    m_pasteboard->clearContents();
    m_pasteboard->writeImage(solidImage(8, 8, Qt::red));
    const int readsBefore = m_pasteboard->readsAsked();
    watcher.checkClipboard();
    // An unchanged read count shows the skipped image was not even read.
    QCOMPARE(m_pasteboard->readsAsked(), readsBefore);
    QVERIFY(!watcher.isIgnoringNext());
    m_pasteboard->copyImage(solidImage(8, 8, Qt::blue));
    watcher.checkClipboard();
    // QTRY because image captures finish on a worker thread.
    QTRY_COMPARE(m_changed->size(), 2);
    const auto entry = m_changed->at(1).at(0).value<ClipboardEntry>();
    // A blue first pixel proves the capture is the later copy, not the skipped red one.
    QCOMPARE(QImage(*entry.displayImageData).pixelColor(0, 0), QColor(Qt::blue));
    // Two uploads: the text copied elsewhere and the blue image.
    QCOMPARE(m_uploads.size(), 2);
}

void ClipboardWatcherTest::secretContentIsNotCaptured()
{
    // The second argument marks the copy as secret; it yields no capture, no upload and no drafts
    // file.
    m_pasteboard->copyText(QStringLiteral("hunter2"), /*secret=*/true);
    TestSupport::services().watcher().checkClipboard();
    QCOMPARE(m_changed->size(), 0);
    QVERIFY(m_uploads.isEmpty());
    QVERIFY(!QFile::exists(TestSupport::services().drafts().filePath()));

    copyAndPoll(QStringLiteral("public text"));
    QCOMPARE(capturedContents(), QStringList{QStringLiteral("public text")});
}

void ClipboardWatcherTest::restartWithFastTimer()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.stop();
    watcher.setPollInterval(5);
    watcher.start();
}

void ClipboardWatcherTest::pollingGoesOnWhileAnotherLoopRuns_data()
{
    QTest::addColumn<QString>("loop");
    QTest::newRow("modal panel") << QStringLiteral("modal");
    QTest::newRow("alert over a modal panel") << QStringLiteral("nested modal");
    QTest::newRow("menu") << QStringLiteral("menu");
}

// Each copy made while the other loop runs is captured, not only the last one.
void ClipboardWatcherTest::pollingGoesOnWhileAnotherLoopRuns()
{
    QFETCH(QString, loop);
    // A 5 ms timer means the watcher's own polls, not the test, pick up each copy.
    restartWithFastTimer();
    const QStringList copies{QStringLiteral("first in the loop"), QStringLiteral("second in the loop"),
                             QStringLiteral("third in the loop")};
    QStringList capturedInside;
    std::function<void()> endLoop;
    // Copies one text at a time and waits for it to be captured before the next, then ends
    // whichever loop is running.
    auto copyEach = [&] {
        for (const QString &copy : copies) {
            m_pasteboard->copyText(copy);
            // waits by turning the other loop's own nested event processing
            if (!QTest::qWaitFor([&] { return capturedContents().size() == capturedInside.size() + 1; }, 5000))
                break;
            capturedInside = capturedContents();
        }
        endLoop();
    };

    QWidget panel;
    QWidget alert;
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Zelmio"));
    if (loop == QLatin1String("menu")) {
        endLoop = [&menu] { menu.close(); };
        QTimer::singleShot(0, this, copyEach);
        // Blocks in the menu's own loop until copyEach closes it.
        menu.exec(QPoint(10, 10));
    } else if (loop == QLatin1String("modal")) {
        endLoop = [] { ModalLoop::stop(); };
        QTimer::singleShot(0, this, copyEach);
        // Blocks until copyEach calls ModalLoop::stop.
        ModalLoop::run(&panel);
    } else {
        endLoop = [] { ModalLoop::stop(); };
        // Inside the panel's loop, opens a second loop for the alert. When that returns, the outer
        // loop is stopped as well.
        QTimer::singleShot(0, this, [&] {
            QCOMPARE(ModalLoop::depth(), 1);
            QTimer::singleShot(0, this, copyEach);
            ModalLoop::run(&alert);
            ModalLoop::stop();
        });
        ModalLoop::run(&panel);
    }
    // Every loop has unwound when control gets back here.
    QCOMPARE(ModalLoop::depth(), 0);
    QCOMPARE(capturedInside, copies);
}

void ClipboardWatcherTest::pollIsArmedOnlyByAChange_data()
{
    // Steps: "copy:<text>" another application copies; "own:<text>" the app writes the
    // clipboard itself (ignore flag, clear, write); "wait" until the due poll has run.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("captured");
    // With no change, nothing is ever captured.
    QTest::newRow("nothing happens") << QStringList{} << QStringList{};
    QTest::newRow("one copy") << QStringList{QStringLiteral("copy:A"), QStringLiteral("wait")} << QStringList{QStringLiteral("A")};
    // The poll reads the clipboard as it is when due, so only the latest copy of a period is
    // captured.
    QTest::newRow("two copies within one period: the latest")
        << QStringList{QStringLiteral("copy:A"), QStringLiteral("copy:B"), QStringLiteral("wait")}
        << QStringList{QStringLiteral("B")};
    QTest::newRow("copies in separate periods")
        << QStringList{QStringLiteral("copy:A"), QStringLiteral("wait"), QStringLiteral("copy:B"), QStringLiteral("wait")}
        << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("own write skipped, next copy captured")
        << QStringList{QStringLiteral("own:mine"), QStringLiteral("wait"), QStringLiteral("copy:C"), QStringLiteral("wait")}
        << QStringList{QStringLiteral("C")};
    // "image:caption" copies a picture carrying a caption text; only the image is captured.
    QTest::newRow("image before its caption")
        << QStringList{QStringLiteral("image:caption"), QStringLiteral("wait")} << QStringList{QStringLiteral("<image>")};
}

void ClipboardWatcherTest::pollIsArmedOnlyByAChange()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, captured);
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    restartWithFastTimer();
    QVERIFY(!watcher.isPollArmed()); // started: nothing is due until the clipboard changes

    for (const QString &step : steps) {
        // The text after the first colon; empty for "wait".
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("copy:"))) {
            m_pasteboard->copyText(argument);
            // A copy by another application arms a poll immediately.
            QVERIFY(watcher.isPollArmed());
        } else if (step.startsWith(QLatin1String("own:"))) {
            watcher.setIgnoringNext(true);
            m_pasteboard->clearContents();
            m_pasteboard->writeText(argument);
        } else if (step.startsWith(QLatin1String("image:"))) {
            m_pasteboard->copyImage(solidImage(12, 12, Qt::darkMagenta), argument);
        } else {
            // "wait" means the armed poll has run and disarmed itself.
            QTRY_VERIFY(!watcher.isPollArmed());
        }
    }
    // QTRY because an image capture is announced later, from the worker.
    QTRY_COMPARE(capturedContents(), captured);
    QVERIFY(!watcher.isIgnoringNext());
    QVERIFY(!watcher.isPollArmed()); // no timer is left running afterwards

    // stopped: changes arm nothing
    watcher.stop();
    m_pasteboard->copyText(QStringLiteral("while signed out"));
    // A stopped watcher arms nothing even when the clipboard changes.
    QVERIFY(!watcher.isPollArmed());
}

void ClipboardWatcherTest::stopEndsCaptureWorkUnderWay()
{
    TestSupport::LogCapture log;
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    const QDir imagesDir(TestSupport::services().settings().imagesDir());
    const QStringList filesBefore = imagesDir.entryList(QDir::Files);
    // Large and noisy, so its encoding is still running when stop() is called.
    const QImage large = noisyImage(1600, 1200);
    m_pasteboard->copyImage(large);
    watcher.checkClipboard(); // encoding on the worker
    // This text is held behind the pending image so that captures keep their copy order.
    copyAndPoll(QStringLiteral("queued behind the image"));
    watcher.stop(); // sign-out

    // Waits for the worker. The two event passes then deliver anything it queued to the main
    // thread.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the worker's result reaches the main thread
    QCoreApplication::processEvents();
    QCOMPARE(m_changed->size(), 0);
    QVERIFY(m_uploads.isEmpty());
    QVERIFY(log.lines().isEmpty());
    // Nothing was announced, uploaded, logged or written to the images folder.
    QCOMPARE(imagesDir.entryList(QDir::Files), filesBefore);

    // The next session starts clean: the dropped copies never come back, and the dropped image
    // did not become the last capture, so copying it again is captured.
    watcher.start();
    // The same image is captured again because the dropped one never became the last capture.
    m_pasteboard->copyImage(large);
    watcher.checkClipboard();
    copyAndPoll(QStringLiteral("after signing in again"));
    QTRY_COMPARE(capturedContents(), (QStringList{QStringLiteral("<image>"), QStringLiteral("after signing in again")}));
    QCOMPARE(m_uploads.size(), 2);
}

void ClipboardWatcherTest::outputsComeInOrder()
{
    QStringList order;
    const auto announced = connect(&TestSupport::services().watcher(), &ClipboardWatcher::newContent, this,
                                   [&order] { order << QStringLiteral("callback"); });
    const auto connection = connect(&Notifications::shared(), &Notifications::clipboardChanged, this,
                                    [&order] { order << QStringLiteral("clipboardChanged"); });
    TestSupport::services().watcher().setUploadStarter([&order](const ClipboardEntry &, const QByteArray &) {
        order << QStringLiteral("upload");
    });
    copyAndPoll(QStringLiteral("ordered"));
    disconnect(connection);
    disconnect(announced);
    // For a text capture the order is: the watcher's newContent signal, then clipboardChanged,
    // then the upload.
    QCOMPARE(order, (QStringList{QStringLiteral("callback"), QStringLiteral("clipboardChanged"), QStringLiteral("upload")}));
}

void ClipboardWatcherTest::imageCaptureWritesThePng()
{
    TestSupport::LogCapture log;
    const QImage image = solidImage(64, 48, QColor(10, 200, 30));
    m_pasteboard->copyImage(image);
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 1);

    const auto entry = m_changed->at(0).at(0).value<ClipboardEntry>();
    QCOMPARE(entry.contentType, QStringLiteral("image"));
    // An image entry has no text content, starts as uploading and is not a thumbnail.
    QVERIFY(!entry.content);
    QVERIFY(entry.isUploading);
    QVERIFY(!entry.isThumbnail);
    // The PNG is saved as <imagesDir>/<id>.png, and that path becomes displayImageData.
    const QString path = TestSupport::services().settings().imagesDir() + QLatin1Char('/') + entry.id + QLatin1String(".png");
    QCOMPARE(entry.displayImageData, std::optional<QString>(path));
    // Converted back to ARGB32 so the pixels compare with the source image.
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_ARGB32), image);
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("⚡️ [ClipboardWatcher] Image saved to: ") + path,
                                       QStringLiteral("⚡️ [ClipboardWatcher] New image entry created, local path: ") + path}));

    QCOMPARE(m_uploads.size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The upload sends exactly the bytes that were saved.
    QCOMPARE(m_uploads.first().second, file.readAll()); // the upload sends the saved PNG bytes
}

void ClipboardWatcherTest::imageRepeatsAreJudgedByContent()
{
    m_pasteboard->copyImage(solidImage(32, 32, Qt::blue));
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 1);

    m_pasteboard->copyImage(solidImage(32, 32, Qt::blue));
    // The identical blue picture is dropped as a repeat of the last capture.
    TestSupport::services().watcher().checkClipboard();
    // the same size and kind of picture in another colour: a different image, captured
    m_pasteboard->copyImage(solidImage(32, 32, Qt::yellow));
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 2);
    // The text acts as a barrier: once it is announced, no late image capture can still be
    // pending, because captures keep copy order.
    copyAndPoll(QStringLiteral("sentinel"));
    QTRY_COMPARE(m_changed->size(), 3);
    QCOMPARE(capturedContents(), (QStringList{QStringLiteral("<image>"), QStringLiteral("<image>"), QStringLiteral("sentinel")}));
    const QString imagesDir = TestSupport::services().settings().imagesDir();
    for (int i = 0; i < 2; ++i) {
        const auto entry = m_changed->at(i).at(0).value<ClipboardEntry>();
        // Each of the two captured images has its own PNG on disk.
        QVERIFY(QFile::exists(imagesDir + QLatin1Char('/') + entry.id + QLatin1String(".png")));
    }
}

void ClipboardWatcherTest::imageWinsOverItsCaption()
{
    m_pasteboard->copyImage(solidImage(20, 20, Qt::magenta), QStringLiteral("a caption"));
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 1);
    // An image copied with a caption is captured as an image, not as text.
    QCOMPARE(m_changed->at(0).at(0).value<ClipboardEntry>().contentType, QStringLiteral("image"));
}

void ClipboardWatcherTest::undecodableImageCapturesNothing()
{
    TestSupport::LogCapture log;
    // Makes "T" the last capture, so a later "T" is only captured again if something else became
    // the last capture.
    copyAndPoll(QStringLiteral("T"));
    m_pasteboard->copyUndecodableImage(); // its caption is not read either
    TestSupport::services().watcher().checkClipboard();
    copyAndPoll(QStringLiteral("T")); // the last signature is still T's
    QTest::qWait(0); // a capture, had one started, would be announced on this turn
    QCOMPARE(capturedContents(), QStringList{QStringLiteral("T")});
    QVERIFY(log.lines().isEmpty());

    // offered as bytes that are no picture at all: decoded on the worker, dropped there
    m_pasteboard->copyEncodedImage("GIF89a but not really");
    TestSupport::services().watcher().checkClipboard();
    copyAndPoll(QStringLiteral("T"));
    // The later "T" is dropped, so the rejected bytes did not replace the last capture.
    QTRY_COMPARE(capturedContents(), QStringList{QStringLiteral("T")});
    // The new text "U" acts as a barrier proving no late capture from the bad bytes.
    copyAndPoll(QStringLiteral("U"));
    QTRY_COMPARE(capturedContents(), (QStringList{QStringLiteral("T"), QStringLiteral("U")}));
    QVERIFY(log.lines().isEmpty());

    m_pasteboard->copyNothing();
    // An empty clipboard captures nothing.
    TestSupport::services().watcher().checkClipboard();
    QCOMPARE(m_changed->size(), 2);
}

void ClipboardWatcherTest::encodedImageIsDecodedAndStoredAsPng()
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(solidImage(40, 30, Qt::white).save(&buffer, "JPEG"));
    m_pasteboard->copyEncodedImage(jpeg);
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 1);
    const auto entry = m_changed->at(0).at(0).value<ClipboardEntry>();
    QFile file(*entry.displayImageData);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The stored file starts with the PNG signature, whatever format was copied.
    QVERIFY(stored.startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(stored).size(), QSize(40, 30));
    // The upload carries the re-encoded PNG, not the JPEG.
    QCOMPARE(m_uploads.first().second, stored);
}

void ClipboardWatcherTest::capturesStayInCopyOrderBehindALargeImage()
{
    m_pasteboard->copyImage(noisyImage(1600, 1200));
    TestSupport::services().watcher().checkClipboard();
    copyAndPoll(QStringLiteral("text copied right after the image"));
    m_pasteboard->copyImage(solidImage(10, 10, Qt::cyan));
    TestSupport::services().watcher().checkClipboard();
    copyAndPoll(QStringLiteral("last"));
    QTRY_COMPARE(m_changed->size(), 4);
    // Texts copied behind a slow image are announced after it, in copy order.
    QCOMPARE(capturedContents(), (QStringList{QStringLiteral("<image>"), QStringLiteral("text copied right after the image"),
                                              QStringLiteral("<image>"), QStringLiteral("last")}));
    QCOMPARE(m_uploads.size(), 4);
}

void ClipboardWatcherTest::unwritableImagesFolderFallsBackToBase64()
{
    const QString imagesDir = TestSupport::services().settings().imagesDir();
    // Removed and replaced by a file, so that creating the images file fails.
    QVERIFY(QDir(imagesDir).removeRecursively());
    {
        QFile blocker(imagesDir); // a file where the folder should be: nothing can be written
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    TestSupport::LogCapture log;
    m_pasteboard->copyImage(solidImage(16, 16, Qt::darkGreen));
    TestSupport::services().watcher().checkClipboard();
    QTRY_COMPARE(m_changed->size(), 1);

    const auto entry = m_changed->at(0).at(0).value<ClipboardEntry>();
    QVERIFY(entry.displayImageData);
    // Without a file, displayImageData holds the PNG as Base64 instead of a path.
    const QByteArray png = QByteArray::fromBase64(entry.displayImageData->toLatin1());
    QCOMPARE(QImage::fromData(png).convertToFormat(QImage::Format_ARGB32), solidImage(16, 16, Qt::darkGreen));
    QCOMPARE(log.lines().size(), 2);
    // The failure names the error itself: the images "folder" is a file.
    QCOMPARE(log.lines().at(0), QStringLiteral("⚡️ [ClipboardWatcher] Failed to save image: Not a directory"));
    // the picture itself is never written to the log
    QCOMPARE(log.lines().at(1), QStringLiteral("⚡️ [ClipboardWatcher] New image entry created, local path: (Base64 PNG, %1 bytes)")
                                    .arg(png.size()));
    QCOMPARE(m_uploads.size(), 1); // the upload goes on
    // The upload gets the same PNG bytes the entry holds.
    QCOMPARE(m_uploads.first().second, png);

    // Puts the folder back for the tests that follow.
    QVERIFY(QFile::remove(imagesDir));
    QVERIFY(QDir().mkpath(imagesDir));
}

void ClipboardWatcherTest::startTwiceKeepsOneTimerAndTheTimerPolls()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.setPollInterval(5);
    watcher.stop();
    watcher.start();
    m_pasteboard->copyText(QStringLiteral("copied between the two starts"));
    // A second start while running neither adds a timer nor takes the pending change as already
    // seen.
    watcher.start(); // already polling: the change above is not swallowed
    // Nothing here calls checkClipboard, so this capture proves the timer polls.
    QTRY_COMPARE(capturedContents(), QStringList{QStringLiteral("copied between the two starts")});
    watcher.stop();
    QVERIFY(!watcher.isRunning());
    m_pasteboard->copyText(QStringLiteral("after stop"));
    // One event pass after stop() produces no capture from the new copy.
    QCoreApplication::processEvents();
    QCOMPARE(m_changed->size(), 1);
}

// Runs the suite with the fake clipboard installed in the shared test services.
ZELMIO_TEST_MAIN_WITH(ClipboardWatcherTest, TestSupport::fakeParts({.clipboard = true}))
#include "tst_clipboardwatcher.moc"
