/*
 * Tests ImageCacheService, which decodes base64 image text and stores it as one file per item id
 * in a cache folder. It also covers looking files up, removing them and saving on a worker thread.
 * init gives each test function a fresh temporary root with a new service on its ImageCache
 * subfolder, and the tests rely on that folder existing once the service is built. The helpers
 * build the base64 forms the service must accept or reject and read files back for byte-for-byte
 * comparison.
 */
#include "services/ImageCacheService.h"
#include "services/SupportFolder.h"
#include "support/HeldWorkers.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Fixed bytes that accepted saves must reproduce exactly on disk.
const QByteArray kImageBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                                                   "1f15c4890000000d49444154789c63f8ffff3f0005fe02fea7d6a4ee0000"
                                                   "000049454e44ae426082");

QString base64Of(const QByteArray &bytes)
{
    // Standard padded base64, held as Latin-1 because its alphabet is ASCII.
    return QString::fromLatin1(bytes.toBase64());
}

// Base64 text broken into lines of 76 characters with CR LF ends, as MIME writes it.
QString mimeLines(const QString &text)
{
    // For example, 100 characters become lines of 76 and 24, and each line, the last included,
    // ends in CR LF.
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += 76)
        lines << text.mid(at, 76);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which never equal kImageBytes, so the
    // comparison fails instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ImageCacheServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void sharedCacheLivesInTheSupportFolder();
    void base64Cleaning_data();
    void base64Cleaning();
    void fileNames_data();
    void fileNames();
    void savingTwiceReplacesTheFileAndLookupsHit();
    void aHostileIdStaysInsideTheFolder();
    void aFailedWriteIsReportedAndLeavesNoFile();
    void savesOnAWorkerThread();
    void removingAllDeletesOnlyTheCachedImages();
    void aSaveUnderWayWhenTheCacheIsEmptiedWritesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ImageCacheService> m_cache;
};

void ImageCacheServiceTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // Replacing the QTemporaryDir deletes the previous one and every file in it, so no test sees
    // another test's saves.
    m_cache = std::make_unique<ImageCacheService>(m_root->filePath(QStringLiteral("ImageCache")));
}

void ImageCacheServiceTest::sharedCacheLivesInTheSupportFolder()
{
    TestSupport::LogCapture log;
    const QString expected = SupportFolder::path() + QStringLiteral("/ImageCache");
    QCOMPARE(TestSupport::services().imageCache().cacheDirectory(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Cache directory: ") + expected));
}

void ImageCacheServiceTest::base64Cleaning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // Accepted rows must decode to kImageBytes; rejected rows must save nothing.
    const QString plain = base64Of(kImageBytes);
    QTest::newRow("plain") << plain << true;
    // A data-URL prefix ending in a comma is dropped before decoding.
    QTest::newRow("data URL prefix") << QStringLiteral("data:image/png;base64,") + plain << true;
    QTest::newRow("CR LF lines of 76") << mimeLines(plain) << true;
    QTest::newRow("LF lines") << mimeLines(plain).remove(QLatin1Char('\r')) << true;
    QTest::newRow("blanks and tabs around") << QStringLiteral(" \t") + plain + QStringLiteral("\t ") << true;
    // Pieces are split at commas: a prefix row keeps the piece after the comma, a trailing comma
    // keeps the piece before it, and text with no non-empty piece (",," or a bare prefix) fails.
    QTest::newRow("trailing comma keeps the piece before it") << plain + QStringLiteral(",") << true;
    // Blanks are trimmed only at the ends and line breaks are removed, so a blank or tab inside
    // the text rejects it.
    QTest::newRow("blank inside") << plain.left(8) + QStringLiteral(" ") + plain.mid(8) << false;
    QTest::newRow("tab inside") << plain.left(8) + QStringLiteral("\t") + plain.mid(8) << false;
    QTest::newRow("prefix alone") << QStringLiteral("data:image/png;base64,") << false;
    QTest::newRow("only commas") << QStringLiteral(",,") << false;
    QTest::newRow("empty") << QString() << false;
    // Only the standard alphabet with full padding decodes: '-' and '_' fail, three characters
    // without '=' fail, '=' in the middle fails, and a non-Latin-1 character fails.
    QTest::newRow("URL-safe alphabet") << QStringLiteral("ab-_") << false;
    QTest::newRow("missing padding") << QStringLiteral("QUI") << false;
    QTest::newRow("padding inside") << QStringLiteral("QU=I") << false;
    QTest::newRow("not Latin-1") << QStringLiteral("QUJ\u00e9") << false;
}

void ImageCacheServiceTest::base64Cleaning()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);

    TestSupport::LogCapture log;
    // Every row uses id "42"; a rejected text is logged and leaves the folder empty, with no
    // partial file.
    const auto path = m_cache->saveOriginalImage(QStringLiteral("42"), text);
    QCOMPARE(path.has_value(), valid);
    if (valid) {
        QCOMPARE(fileBytes(*path), kImageBytes);
        QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Saved: 42 to ") + *path));
    } else {
        QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Invalid base64 data for: 42")));
        QVERIFY(QDir(m_cache->cacheDirectory()).isEmpty());
    }
}

void ImageCacheServiceTest::fileNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fileName");

    // The name is "orig_" plus the percent-encoded UTF-8 id plus ".png". Letters, digits, '-', '.'
    // and '_' are kept, and '%' is encoded too, so "a/b" gives orig_a%2Fb.png while the id "%2F"
    // gives orig_%252F.png.
    QTest::newRow("decimal id") << "42" << "orig_42.png";
    QTest::newRow("local UUID") << "6F9619FF-8B86-D011-B42D-00CF4FC964FF" << "orig_6F9619FF-8B86-D011-B42D-00CF4FC964FF.png";
    QTest::newRow("dots and underscores kept") << "a.b_c" << "orig_a.b_c.png";
    QTest::newRow("slashes") << "../../etc/passwd" << "orig_..%2F..%2Fetc%2Fpasswd.png";
    QTest::newRow("percent is encoded too") << "%2F" << "orig_%252F.png";
    QTest::newRow("tilde and blank") << "a~ b" << "orig_a%7E%20b.png";
    QTest::newRow("non-ASCII as UTF-8 bytes") << "é" << "orig_%C3%A9.png";
    QTest::newRow("line break") << "a\nb" << "orig_a%0Ab.png";
    // "." and ".." get no name at all, since keeping dots would leave them as path components.
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
}

void ImageCacheServiceTest::fileNames()
{
    QFETCH(QString, id);
    QFETCH(QString, fileName);
    // value_or maps an absent name to an empty string, which the two dot rows expect.
    QCOMPARE(ImageCacheService::fileNameFor(id).value_or(QString()), fileName);
}

void ImageCacheServiceTest::savingTwiceReplacesTheFileAndLookupsHit()
{
    TestSupport::LogCapture log;
    // An unsaved id gives nullopt and is logged as a miss.
    QCOMPARE(m_cache->getCachedOriginalImagePath(QStringLiteral("7")), std::nullopt);
    QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Cache miss: 7")));

    // Base64 of plain text saves as well, so nothing beyond decoding is checked.
    const auto first = m_cache->saveOriginalImage(QStringLiteral("7"), base64Of("first"));
    const auto second = m_cache->saveOriginalImage(QStringLiteral("7"), base64Of(kImageBytes));
    QVERIFY(first && second);
    // Saving the same id again reuses the path and replaces the content.
    QCOMPARE(*second, *first);
    QCOMPARE(*first, m_cache->cacheDirectory() + QStringLiteral("/orig_7.png"));
    QCOMPARE(fileBytes(*second), kImageBytes);
    // The saved file has no read permission for group or others.
    QCOMPARE(QFile(*second).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    QCOMPARE(m_cache->getCachedOriginalImagePath(QStringLiteral("7")), second);
    QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Cache hit: 7")));
    // A later run finds the same file.
    const ImageCacheService again(m_cache->cacheDirectory());
    QCOMPARE(again.getCachedOriginalImagePath(QStringLiteral("7")), second);
}

void ImageCacheServiceTest::aHostileIdStaysInsideTheFolder()
{
    const QString outside = m_root->filePath(QStringLiteral("passwd.png"));
    // The slash in the id is encoded, so the file lands inside the cache folder and nothing
    // appears beside it in the root.
    const auto path = m_cache->saveOriginalImage(QStringLiteral("../passwd"), base64Of(kImageBytes));
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).absolutePath(), QFileInfo(m_cache->cacheDirectory()).absoluteFilePath());
    QVERIFY(!QFile::exists(outside));

    TestSupport::LogCapture log;
    // Both dot ids fail to save and to look up, and the log names the reason.
    for (const QString &id : {QStringLiteral("."), QStringLiteral("..")}) {
        QCOMPARE(m_cache->saveOriginalImage(id, base64Of(kImageBytes)), std::nullopt);
        QCOMPARE(m_cache->getCachedOriginalImagePath(id), std::nullopt);
    }
    QVERIFY(log.contains(QStringLiteral("⚡️ [ImageCache] Failed to save: the item id cannot name a file")));
    // Only the file for "../passwd" exists; the dot ids wrote nothing.
    QCOMPARE(QDir(m_cache->cacheDirectory()).entryList(QDir::Files).size(), 1);
}

void ImageCacheServiceTest::aFailedWriteIsReportedAndLeavesNoFile()
{
    // The folder vanished while the application runs: writes fail until it is made again.
    QVERIFY(QDir(m_cache->cacheDirectory()).removeRecursively());
    TestSupport::LogCapture log;
    // The only log line is the failure, carrying the system's error text; the folder is not made
    // again.
    QCOMPARE(m_cache->saveOriginalImage(QStringLiteral("8"), base64Of(kImageBytes)), std::nullopt);
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [ImageCache] Failed to save: No such file or directory")));
    QCOMPARE(m_cache->getCachedOriginalImagePath(QStringLiteral("8")), std::nullopt);
}

void ImageCacheServiceTest::savesOnAWorkerThread()
{
    // The future completes on a worker thread; waitForFinished blocks the test until then.
    QFuture<std::optional<QString>> saving =
        m_cache->saveOriginalImageInBackground(QStringLiteral("9"), base64Of(kImageBytes));
    saving.waitForFinished();
    const auto path = saving.result();
    QVERIFY(path);
    QCOMPARE(fileBytes(*path), kImageBytes);
}

void ImageCacheServiceTest::removingAllDeletesOnlyTheCachedImages()
{
    QVERIFY(m_cache->saveOriginalImage(QStringLiteral("1"), base64Of(kImageBytes)));
    // "a/b" is stored under its encoded name and still counts as a cached image.
    QVERIFY(m_cache->saveOriginalImage(QStringLiteral("a/b"), base64Of(kImageBytes)));
    QFile other(QDir(m_cache->cacheDirectory()).filePath(QStringLiteral("notes.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    TestSupport::LogCapture log;
    // Only files named by the cache are deleted; notes.txt survives, and the note reports 2 of 2.
    m_cache->removeAllOriginals();
    QVERIFY(!m_cache->getCachedOriginalImagePath(QStringLiteral("1")));
    QVERIFY(!m_cache->getCachedOriginalImagePath(QStringLiteral("a/b")));
    QCOMPARE(QDir(m_cache->cacheDirectory()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
    QCOMPARE(log.notes(QStringLiteral("zelmio.imagecache")), QStringList{QStringLiteral("Removed 2 of 2 cached images")});
    QVERIFY(!log.anyContains(QStringLiteral("Removed"))); // a note of our own, not a line of standard output

    // The cache goes on working for whoever comes next.
    const auto path = m_cache->saveOriginalImage(QStringLiteral("1"), base64Of(kImageBytes));
    // Emptying the cache left the folder in place, so a save right after it still succeeds.
    QVERIFY(path);
    QCOMPARE(fileBytes(*path), kImageBytes);
}

void ImageCacheServiceTest::aSaveUnderWayWhenTheCacheIsEmptiedWritesNothing()
{
    // A download that finishes as the user signs out must not leave its picture behind. The
    // save is held on its worker until the cache has been emptied: without the hold, a worker
    // that runs first saves and returns its path before the emptying, and the order under
    // test is never reached.
    TestSupport::HeldWorkers workers;
    QFuture<std::optional<QString>> saving =
        m_cache->saveOriginalImageInBackground(QStringLiteral("7"), base64Of(kImageBytes));
    // The removal runs while the save is still held.
    m_cache->removeAllOriginals();
    workers.release();
    saving.waitForFinished();
    // The released save must see the emptying and return nullopt instead of a path.
    QCOMPARE(saving.result(), std::nullopt);
    // Nothing for that id is left on disk either.
    QVERIFY(!m_cache->getCachedOriginalImagePath(QStringLiteral("7")));
}

ZELMIO_TEST_MAIN(ImageCacheServiceTest)
#include "tst_imagecacheservice.moc"
