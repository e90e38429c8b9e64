/*
 * Checks MainViewModel::copyItem against a fake pasteboard. For each kind of entry it checks which
 * writes reach the clipboard, whether the watcher's ignore-next flag is set, how the toast shows
 * and clears, and when pasteToFocusedApp is posted. The helpers build PNG and JPEG bytes, entries
 * and the hide-after-paste setting, and init resets the watcher flag and the fake clipboard before
 * every test. Image copies return coroutine tasks that the tests await. HeldWorkers holds
 * background work so a test can look at the state before and after the worker finishes, including
 * a later copy or a destroyed view model arriving in between.
 */
#include "core/Notifications.h"
#include "models/DisplayImageData.h"
#include "services/ClipboardWatcher.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/HeldWorkers.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Encodes a one-colour 3x2 image as PNG in memory. The 3x2 size is what copyItem checks in its
// image rows, and the colour lets tests tell which source was copied, such as a blue capture file
// against a green card picture.
QByteArray pngBytes(const QColor &colour = Qt::red)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Appends the break after every 8-character chunk, the last one included. For example, 20
// characters with "\n" become 8 characters, a break, 8, a break, 4, a break. It is used to check
// that Base64 wrapped with CRLF or LF still decodes.
QString withLineBreaks(const QString &text, const QString &lineBreak)
{
    QString broken;
    for (qsizetype at = 0; at < text.size(); at += 8)
        broken += text.mid(at, 8) + lineBreak;
    return broken;
}

// Sets only the id, the type, the text content and the display data, the fields the copy path
// chooses between. The id is always E1.
ClipboardEntry entryOf(const QString &type, const std::optional<QString> &content,
                       const std::optional<QString> &display)
{
    ClipboardEntry entry;
    entry.id = u"E1"_s;
    entry.contentType = type;
    entry.content = content;
    entry.displayImageData = display;
    return entry;
}

// Tests compare the pasteboard against exactly these bytes, so the copy path must pass them
// through without decoding and encoding them again.
QByteArray jpegBytes(const QImage &picture)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return jpeg;
}

// Writes through the settings service's update callback. Each copy test sets this first because
// whether pasteToFocusedApp is posted depends on it.
void setHideAfterPaste(bool hide)
{
    TestSupport::services().settings().update([hide](AppSettings &settings) { settings.hideAfterPaste = hide; });
}

} // namespace

class MainViewModelCopyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test. The flag must start cleared because copyItem sets it after a write
    // and the tests assert its value.
    void init()
    {
        TestSupport::services().watcher().setIgnoringNext(false);
        TestSupport::fakePasteboard().reset(); // each test starts from an empty clipboard
    }

    // Each row pairs an entry with the pasteboard calls expected: "clear" then "text", "clear"
    // then "image", or nothing when no usable content is found.
    void copyItem_data()
    {
        QTest::addColumn<ClipboardEntry>("entry");
        QTest::addColumn<QStringList>("expectedWrites"); // empty: the clipboard is not touched

        // The Base64 of the red 3x2 PNG, reused below in several wrappings.
        const QString base64 = QString::fromLatin1(pngBytes().toBase64());
        const QStringList text{u"clear"_s, u"text"_s};
        const QStringList image{u"clear"_s, u"image"_s};

        QTest::newRow("text") << entryOf(u"text"_s, u"hello"_s, std::nullopt) << text;
        QTest::newRow("link") << entryOf(u"url"_s, u"https://example.com"_s, std::nullopt) << text;
        QTest::newRow("plain Base64 image") << entryOf(u"image"_s, u"caption"_s, base64) << image;
        // Only the part after the comma is decoded, and the caption beside the image is not
        // written.
        QTest::newRow("data URL writes only the image")
            << entryOf(u"image"_s, u"caption"_s, u"data:image/png;base64,"_s + base64) << image;
        // Empty parts after the trailing commas are passed over, so the Base64 before them is
        // still decoded.
        QTest::newRow("trailing commas keep the last part")
            << entryOf(u"image"_s, std::nullopt, u"data:image/png;base64,"_s + base64 + u",,"_s) << image;
        QTest::newRow("CRLF inside the Base64") << entryOf(u"image"_s, std::nullopt, withLineBreaks(base64, u"\r\n"_s))
                                                << image;
        QTest::newRow("LF inside the Base64") << entryOf(u"image"_s, std::nullopt, withLineBreaks(base64, u"\n"_s))
                                              << image;
        // With no display data, an image entry falls back to copying its text content.
        QTest::newRow("image without display data copies its text")
            << entryOf(u"image"_s, u"caption"_s, std::nullopt) << text;
        // Base64 ends in "=" padding only when the byte count is not a multiple of 3, so zero
        // bytes are appended until it is not. For example, 75 bytes become 76, which encode to 100
        // characters ending "==". Without the padding the text is 98 characters, not a multiple of
        // 4, and the next row expects that text to be refused.
        QByteArray unevenPng = pngBytes();
        while (unevenPng.size() % 3 == 0)
            unevenPng.append('\0'); // after the end chunk: still the same picture
        QTest::newRow("padded Base64 of uneven length")
            << entryOf(u"image"_s, std::nullopt, QString::fromLatin1(unevenPng.toBase64())) << image;
        QTest::newRow("the same without its padding: untouched")
            << entryOf(u"image"_s, u"caption"_s, QString::fromLatin1(unevenPng.toBase64(QByteArray::OmitTrailingEquals)))
            << QStringList{};
        // An all-zero 1-bit picture compresses to a small PNG, so only its pixel count, not its
        // byte size, puts it past the bound.
        QImage tooManyPixels(6000, 6000, QImage::Format_Mono); // 4.5 MB decoded, 36 million pixels
        tooManyPixels.fill(0);
        QByteArray hugePng;
        QBuffer hugeBuffer(&hugePng);
        hugeBuffer.open(QIODevice::WriteOnly);
        tooManyPixels.save(&hugeBuffer, "PNG");
        QTest::newRow("a picture past the pixel bound: untouched")
            << entryOf(u"image"_s, u"caption"_s, QString::fromLatin1(hugePng.toBase64())) << QStringList{};
        // The PNG header is intact but the data stops halfway, so no complete image can be
        // decoded.
        QTest::newRow("a PNG cut in half: untouched")
            << entryOf(u"image"_s, u"caption"_s, QString::fromLatin1(pngBytes().left(pngBytes().size() / 2).toBase64()))
            << QStringList{};
        QTest::newRow("undecodable Base64: untouched")
            << entryOf(u"image"_s, u"caption"_s, u"@@not base64@@"_s) << QStringList{};
        // The Base64 decodes, but the bytes match no image format.
        QTest::newRow("Base64 of no image: untouched")
            << entryOf(u"image"_s, u"caption"_s, QString::fromLatin1(QByteArray("plain words").toBase64()))
            << QStringList{};
        // Every part between the commas is empty, so nothing remains to decode.
        QTest::newRow("commas only: untouched") << entryOf(u"image"_s, std::nullopt, u",,,"_s) << QStringList{};
        QTest::newRow("text without content: untouched") << entryOf(u"text"_s, std::nullopt, std::nullopt)
                                                         << QStringList{};
        // An absolute path outside the support folder is neither read as a file nor taken as
        // Base64.
        QTest::newRow("a server path is not read: untouched")
            << entryOf(u"image"_s, std::nullopt, u"/files/1.png"_s) << QStringList{};
    }

    void copyItem()
    {
        QFETCH(ClipboardEntry, entry);
        QFETCH(QStringList, expectedWrites);
        setHideAfterPaste(false);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        // Seeds the clipboard so untouched rows can show that the user's earlier text survives.
        pasteboard.copyText(u"what the user had"_s);
        MainViewModel vm(TestSupport::services());
        // A 30 ms toast lets the wait below for the toast to clear end quickly.
        vm.setToastDuration(std::chrono::milliseconds(30));
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);

        TestSupport::await(vm.copyItem(entry));

        QCOMPARE(pasteboard.writes(), expectedWrites);
        const bool wrote = !expectedWrites.isEmpty();
        // The watcher's ignore-next flag is expected to be set exactly when the pasteboard was
        // written.
        QCOMPARE(TestSupport::services().watcher().isIgnoringNext(), wrote);
        QCOMPARE(vm.showToast(), wrote);
        if (!wrote) {
            QCOMPARE(pasteboard.text(), std::optional<QString>(u"what the user had"_s));
        } else if (expectedWrites.last() == u"text"_s) {
            // A text write carries the entry's content unchanged, for links as well as text.
            QCOMPARE(pasteboard.text(), entry.content);
        } else {
            QCOMPARE(pasteboard.image().size(), QSize(3, 2));
            QVERIFY(!pasteboard.text()); // never the caption beside the image
        }
        // Checked in every row, including untouched ones where the toast is never shown.
        QCOMPARE(vm.toastMessage(), u"Copied"_s);
        // The toast clears by itself once its 30 ms duration ends.
        QTRY_VERIFY(!vm.showToast());
        QCOMPARE(pasted.count(), 0); // "Hide After Paste" is off
    }

    // A capture file inside the support folder's Images directory is copied from disk, while a
    // file in an outside temporary folder must never be read.
    void freshCaptureIsCopiedFromItsFileInsideTheSupportFolder()
    {
        setHideAfterPaste(false);
        const QString path = SupportFolder::file(u"Images"_s) + u"/LOCAL.png"_s;
        QVERIFY(QDir().mkpath(SupportFolder::file(u"Images"_s)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(Qt::blue));
        file.close();

        QTemporaryDir outside;
        const QString outsidePath = outside.filePath(u"secret.png"_s);
        QFile outsideFile(outsidePath);
        QVERIFY(outsideFile.open(QIODevice::WriteOnly));
        outsideFile.write(pngBytes());
        outsideFile.close();

        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        MainViewModel vm(TestSupport::services());
        // The display data here is the file's path, not Base64.
        TestSupport::await(vm.copyItem(entryOf(u"image"_s, std::nullopt, path)));
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"image"_s}));
        QCOMPARE(pasteboard.image().pixelColor(0, 0), QColor(Qt::blue));
        // The file's own bytes are offered: nothing decoded or encoded again on the way.
        QCOMPARE(pasteboard.writtenEncodedImage(), pngBytes(Qt::blue));

        // A path outside the support folder, also one reached through "..", is never read.
        const QString escaping = SupportFolder::file(u"Images"_s) + u"/../../../.."_s + outsidePath;
        // This path starts with the support folder's Images path, so a plain prefix match would
        // accept it; fileInside is expected to refuse it.
        QVERIFY(!DisplayImageData::fileInside(escaping, SupportFolder::path()));
        QVERIFY(!DisplayImageData::fileInside(outsidePath, SupportFolder::path()));
        TestSupport::await(vm.copyItem(entryOf(u"image"_s, std::nullopt, outsidePath)));
        // The fake pasteboard is not reset between the two copies, so a count of 2 means the
        // outside path added no "clear" or "image" call.
        QCOMPARE(pasteboard.writes().size(), 2);
    }

    // A card whose picture is still on its way from the service copies what is at hand: the file
    // this machine captured it into, else the picture the card draws; with neither, nothing.
    void anImageStillDownloadingCopiesWhatIsAtHand_data()
    {
        // capturedHere means the card first arrived as a local capture with a blue file, and
        // cardDrawsIt means a green picture drawn on the card is passed in. An invalid colour
        // means nothing is copied.
        QTest::addColumn<bool>("capturedHere");
        QTest::addColumn<bool>("cardDrawsIt");
        QTest::addColumn<QColor>("copied"); // invalid: the clipboard is left as it was
        QTest::newRow("its capture's file") << true << false << QColor(Qt::blue);
        QTest::newRow("the picture its card draws") << false << true << QColor(Qt::green);
        QTest::newRow("the whole capture before the card's picture") << true << true << QColor(Qt::blue);
        QTest::newRow("nothing at hand: untouched") << false << false << QColor();
    }

    // The order expected is the local capture file first, then the card's drawn picture, else
    // nothing. The listed entry itself only points to a server thumbnail path, which is never
    // read.
    void anImageStillDownloadingCopiesWhatIsAtHand()
    {
        QFETCH(bool, capturedHere);
        QFETCH(bool, cardDrawsIt);
        QFETCH(QColor, copied);
        setHideAfterPaste(false);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        pasteboard.copyText(u"what the user had"_s);
        MainViewModel vm(TestSupport::services());
        if (capturedHere) {
            QVERIFY(QDir().mkpath(SupportFolder::file(u"Images"_s)));
            const QString path = SupportFolder::file(u"Images"_s) + u"/CAPTURED.png"_s;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes(Qt::blue));
            file.close();
            ClipboardEntry capture = entryOf(u"image"_s, std::nullopt, path);
            capture.id = u"CAPTURED"_s;
            capture.isUploading = true;
            // The capture is announced as the watcher would announce it. The view model hears it
            // on a later turn, hence the wait below.
            Q_EMIT Notifications::shared().clipboardChanged(capture);
            QTRY_COMPARE(vm.items()->rowOf(u"CAPTURED"_s), 0);
            ClipboardEntry stored = entryOf(u"image"_s, std::nullopt, std::nullopt);
            stored.id = u"S1"_s;
            // The stored entry has no display data, so the S1 row keeps the capture's local file
            // path, which the copy then reads.
            Q_EMIT Notifications::shared().uploadCompleted(u"CAPTURED"_s, stored);
            QTRY_COMPARE(vm.items()->rowOf(u"S1"_s), 0);
        }
        // As a later page lists it: the service's path of its thumbnail, the original on its way.
        ClipboardEntry listed = entryOf(u"image"_s, std::nullopt, u"/files/S1/thumbnail.png"_s);
        listed.id = u"S1"_s;
        listed.isDownloadingOriginal = true;
        QImage drawn(5, 4, QImage::Format_RGB32);
        drawn.fill(Qt::green);

        TestSupport::LogCapture log;
        // An empty QImage stands for a card that draws no picture.
        TestSupport::await(vm.copyItem(listed, cardDrawsIt ? drawn : QImage()));
        if (!copied.isValid()) {
            QVERIFY(pasteboard.writes().isEmpty());
            QCOMPARE(pasteboard.text(), std::optional<QString>(u"what the user had"_s));
            // When nothing is at hand, one note naming the entry's id is logged and the earlier
            // clipboard text stays.
            QCOMPARE(log.notes(u"zelmio.mainvm"_s), QStringList{u"copyItem: nothing to copy for S1"_s});
            return;
        }
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"image"_s}));
        QCOMPARE(pasteboard.image().pixelColor(0, 0), copied);
        QVERIFY(vm.showToast());
    }

    // A JPEG card goes out as its own bytes too: nothing decoded on the main thread to copy it.
    void aJpegCardIsOfferedAsItsOwnBytes()
    {
        // A 40x30 JPEG is used so that the size check shows the offered bytes still decode to the
        // same picture.
        setHideAfterPaste(false);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QByteArray jpeg = jpegBytes(picture);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.copyItem(entryOf(u"image"_s, u"caption"_s, QString::fromLatin1(jpeg.toBase64()))));
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"image"_s}));
        QCOMPARE(pasteboard.writtenEncodedImage(), jpeg);
        QCOMPARE(pasteboard.image().size(), QSize(40, 30));
    }

    // The image is read (a capture's file, an original's Base64 text) and a JPEG's PNG made on a
    // worker, never in the click's turn; the clipboard, the toast and the ignore flag follow.
    void anImageCardIsPreparedOffTheClickTurn_data()
    {
        // display is either a capture file's path or Base64 text. original holds the bytes
        // expected as the encoded image, and pngIsTheOriginal says whether the PNG offered must
        // equal them byte for byte.
        QTest::addColumn<QString>("display");
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<bool>("pngIsTheOriginal");

        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QByteArray png = pngBytes(Qt::magenta);
        const QString path = SupportFolder::file(u"Images"_s) + u"/PREPARED.png"_s;
        QDir().mkpath(SupportFolder::file(u"Images"_s));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(png);
        file.close();
        const QByteArray jpeg = jpegBytes(picture);
        QTest::newRow("capture file") << path << png << true;
        QTest::newRow("PNG as Base64 text") << QString::fromLatin1(png.toBase64()) << png << true;
        QTest::newRow("JPEG as Base64 text") << QString::fromLatin1(jpeg.toBase64()) << jpeg << false;
    }

    // HeldWorkers holds the worker, so copyItem suspends before any write. The checks before
    // release show that nothing happens in the click's turn, and the checks after it show that
    // everything follows together.
    void anImageCardIsPreparedOffTheClickTurn()
    {
        QFETCH(QString, display);
        QFETCH(QByteArray, original);
        QFETCH(bool, pngIsTheOriginal);
        setHideAfterPaste(false);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        pasteboard.copyText(u"what the user had"_s);
        MainViewModel vm(TestSupport::services());
        TestSupport::HeldWorkers workers;

        // Started but not awaited, so the task is held at the worker.
        QCoro::Task<void> copy = vm.copyItem(entryOf(u"image"_s, std::nullopt, display));
        QVERIFY(pasteboard.writes().isEmpty());
        QCOMPARE(pasteboard.text(), std::optional<QString>(u"what the user had"_s));
        QVERIFY(!TestSupport::services().watcher().isIgnoringNext());
        QVERIFY(!vm.showToast());

        workers.release();
        TestSupport::await(std::move(copy));
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"image"_s}));
        QVERIFY(TestSupport::services().watcher().isIgnoringNext());
        QVERIFY(vm.showToast());
        QCOMPARE(pasteboard.writtenEncodedImage(), original);
        // The PNG a pasting client asks for is made before the clipboard is written.
        if (pngIsTheOriginal)
            QCOMPARE(pasteboard.writtenPng(), original);
        // For a JPEG the PNG is newly encoded, so the two are compared by pixels after both are
        // converted to RGB32 rather than by bytes.
        QCOMPARE(QImage::fromData(pasteboard.writtenPng(), "PNG").convertToFormat(QImage::Format_RGB32),
                 QImage::fromData(original).convertToFormat(QImage::Format_RGB32));
    }

    // The last click wins: an image still being read is not written over a later copy, nor pasted.
    void aLaterCopyReplacesOneStillPreparing()
    {
        // Hide-after-paste is on so the test can count the paste posts: only the later text copy
        // may produce one.
        setHideAfterPaste(true);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        MainViewModel vm(TestSupport::services());
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);
        TestSupport::HeldWorkers workers;

        QCoro::Task<void> image = vm.copyItem(entryOf(u"image"_s, std::nullopt, QString::fromLatin1(pngBytes().toBase64())));
        // The text copy needs no worker, so it writes at once while the image is still held.
        QCoro::Task<void> text = vm.copyItem(entryOf(u"text"_s, u"second"_s, std::nullopt));
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"text"_s}));

        workers.release();
        TestSupport::await(std::move(image));
        // Lets any queued paste post run before the posts are counted.
        QCoreApplication::processEvents();
        QCOMPARE(pasteboard.writes(), (QStringList{u"clear"_s, u"text"_s}));
        QCOMPARE(pasteboard.text(), std::optional<QString>(u"second"_s));
        QCOMPARE(pasted.count(), 1);
    }

    // The popup may close (and its view model go) while an image is read: nothing is written then.
    void aCopyOutlivedByItsViewModelWritesNothing()
    {
        // The view model is destroyed while its image is still held at the worker.
        setHideAfterPaste(true);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);
        TestSupport::HeldWorkers workers;
        auto vm = std::make_unique<MainViewModel>(TestSupport::services());
        QCoro::Task<void> copy = vm->copyItem(entryOf(u"image"_s, std::nullopt, QString::fromLatin1(pngBytes().toBase64())));
        // After this reset nothing may write, post a paste or set the ignore flag when the worker
        // finishes.
        vm.reset();

        workers.release();
        TestSupport::await(std::move(copy));
        QCoreApplication::processEvents();
        QVERIFY(pasteboard.writes().isEmpty());
        QCOMPARE(pasted.count(), 0);
        QVERIFY(!TestSupport::services().watcher().isIgnoringNext());
    }

    void hideAfterPastePostsOnTheNextTurn_data()
    {
        // Codes 0 and 1 write the setting; 2 leaves no settings file; 3 writes a file that is not
        // JSON. Rows 2 and 3 expect a paste, so a missing or unreadable setting counts as on.
        QTest::addColumn<int>("settings"); // 0 off, 1 on, 2 missing file, 3 broken file
        QTest::addColumn<bool>("expectPaste");
        QTest::newRow("on") << 1 << true;
        QTest::newRow("off") << 0 << false;
        QTest::newRow("missing settings file") << 2 << true;
        QTest::newRow("broken settings file") << 3 << true;
    }

    void hideAfterPastePostsOnTheNextTurn()
    {
        QFETCH(int, settings);
        QFETCH(bool, expectPaste);
        const QString settingsPath = TestSupport::services().settings().settingsFilePath();
        // Removing the file first gives rows 2 and 3 no settings file from an earlier test.
        QFile::remove(settingsPath);
        if (settings < 2) {
            setHideAfterPaste(settings == 1);
        } else if (settings == 3) {
            QFile file(settingsPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not json");
        }
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        MainViewModel vm(TestSupport::services());
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);
        TestSupport::LogCapture log;

        // A text copy writes before it returns, so the task is not awaited.
        vm.copyItem(entryOf(u"text"_s, u"hello"_s, std::nullopt));
        QCOMPARE(pasted.count(), 0); // the clipboard and the toast come first
        QCOMPARE(pasteboard.text(), std::optional<QString>(u"hello"_s));
        // The paste is posted on the next turn of the event loop, after the clipboard and the
        // toast.
        QCoreApplication::processEvents();
        QCOMPARE(pasted.count(), expectPaste ? 1 : 0);

        // The log must hold exactly these lines; the two posting lines appear only when a paste is
        // posted.
        QStringList expected{u"⚡️ [MainVM] copyItem completed, hideAfterPaste: "_s
                             + (expectPaste ? u"true"_s : u"false"_s)};
        if (expectPaste)
            expected << u"⚡️ [MainVM] Posting pasteToFocusedApp notification NOW"_s
                     << u"⚡️ [MainVM] Notification posted"_s;
        QCOMPARE(log.lines(), expected);
    }

    void nothingToCopyPostsNoPaste()
    {
        setHideAfterPaste(true);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        MainViewModel vm(TestSupport::services());
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);
        // "%%%" is neither Base64 nor a path, so nothing is written and no paste is posted even
        // with the setting on.
        TestSupport::await(vm.copyItem(entryOf(u"image"_s, u"caption"_s, u"%%%"_s)));
        QCoreApplication::processEvents();
        QCOMPARE(pasted.count(), 0);
        QVERIFY(pasteboard.writes().isEmpty());
    }

    // A second toast within the time goes when the first one's timer ends.
    void toastTimersAreNotRestarted()
    {
        setHideAfterPaste(false);
        MainViewModel vm(TestSupport::services());
        // With a 600 ms toast and the second copy at 300 ms, the first timer ends about 300 ms
        // after the second copy. A restarted timer would end 600 ms after it, past the 550 ms
        // bound.
        vm.setToastDuration(std::chrono::milliseconds(600));
        vm.copyItem(entryOf(u"text"_s, u"one"_s, std::nullopt));
        QTest::qWait(300); // half the first toast's time runs out before the second
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        vm.copyItem(entryOf(u"text"_s, u"two"_s, std::nullopt));
        QVERIFY(vm.showToast());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.showToast(), 2000);
        QVERIFY2(sinceSecond.elapsed() < 550, "the second toast restarted the timer");
    }

    // The view model with a 10 ms toast is destroyed right after the copy. The paste is still
    // posted once, and the count must still be 1 after a 30 ms wait, three times the toast
    // duration.
    void pendingToastTimerOutlivesNothing()
    {
        setHideAfterPaste(true);
        QSignalSpy pasted(&Notifications::shared(), &Notifications::pasteToFocusedApp);
        {
            MainViewModel vm(TestSupport::services());
            vm.setToastDuration(std::chrono::milliseconds(10));
            vm.copyItem(entryOf(u"text"_s, u"one"_s, std::nullopt));
        }
        // The paste post runs after the view model is gone; its toast timer, had it outlived the
        // view model, would fire within the wait after it.
        QTRY_COMPARE(pasted.count(), 1);
        QTest::qWait(30);
        QCOMPARE(pasted.count(), 1);
    }
};

// Runs the suite with the fake clipboard part in place of the real pasteboard.
ZELMIO_TEST_MAIN_WITH(MainViewModelCopyTest, TestSupport::fakeParts({.clipboard = true}))
#include "tst_mainviewmodel_copy.moc"
