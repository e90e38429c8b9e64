// A full file system under the support folder (a small tmpfs, filled up): every store's write
// fails there, and each must keep the file it had, and say so on standard error, rather than
// replace it with an empty or partial one.
#include "core/LocalFile.h"
#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/FullFilesystem.h"
#include "support/LogCapture.h"
#include "support/StoreFiles.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <memory>

namespace {

enum class Store { Drafts, Settings, FirstPageCache, LargeFile };

ClipboardEntry textDraft(int n)
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("DRAFT-%1").arg(n);
    entry.contentType = QStringLiteral("text");
    entry.content = QStringLiteral("draft %1").arg(n);
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.uploadFailed = true;
    return entry;
}

QList<ClipboardEntry> textDrafts(int first, int count)
{
    QList<ClipboardEntry> entries;
    for (int n = first; n < first + count; ++n)
        entries << textDraft(n);
    return entries;
}

QString largeFilePath()
{
    return SupportFolder::file(QStringLiteral("large.bin"));
}

QString pathOf(Store store)
{
    switch (store) {
    case Store::Drafts:
        return TestSupport::storeFilePath(TestSupport::StoreFile::Drafts);
    case Store::Settings:
        return TestSupport::storeFilePath(TestSupport::StoreFile::Settings);
    case Store::FirstPageCache:
        return TestSupport::storeFilePath(TestSupport::StoreFile::FirstPageCache);
    case Store::LargeFile:
        return largeFilePath();
    }
    return {};
}

// Writes the store's `generation`-th state through the store itself.
void writeThrough(Store store, int generation)
{
    AppServices &services = TestSupport::services();
    switch (store) {
    case Store::Drafts:
        for (const ClipboardEntry &draft : textDrafts(generation * 5, 5))
            services.drafts().saveDraft(draft);
        services.drafts().loadDrafts(); // waits for the store's writer
        break;
    case Store::Settings:
        services.settings().update([generation](AppSettings &settings) {
            settings.hotkey = QStringLiteral("Control + Shift + %1").arg(generation);
        });
        break;
    case Store::FirstPageCache:
        services.localCache().saveItems(textDrafts(generation * 5, 5));
        break;
    case Store::LargeFile: // past the file device's 16 KiB buffer
        LocalFile::writeAtomically(largeFilePath(), QByteArray(40 * 1024, char('a' + generation)));
        break;
    }
}

} // namespace

class FullDiskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void aFailedWriteKeepsTheOldFile_data();
    void aFailedWriteKeepsTheOldFile();
    void anImageDraftIsWrittenOnlyWithItsPicture();

private:
    std::unique_ptr<TestSupport::FullFilesystem> m_disk;
};

void FullDiskTest::initTestCase()
{
    // Mounted over the support folder itself: every store's file lives on it.
    m_disk = std::make_unique<TestSupport::FullFilesystem>(SupportFolder::path(), 256);
    if (!m_disk->isMounted()) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(qPrintable(QStringLiteral("needs a small tmpfs: ") + m_disk->error()));
        QSKIP(qPrintable(QStringLiteral("needs a small tmpfs: ") + m_disk->error()));
    }
}

void FullDiskTest::cleanupTestCase()
{
    m_disk.reset();
}

void FullDiskTest::init()
{
    m_disk->drain();
    TestSupport::services().drafts().clearAllDrafts();
    for (Store store : {Store::Settings, Store::FirstPageCache, Store::LargeFile})
        QFile::remove(pathOf(store));
}

void FullDiskTest::aFailedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<Store>("store");
    QTest::newRow("drafts") << Store::Drafts;
    QTest::newRow("settings") << Store::Settings;
    QTest::newRow("first-page cache") << Store::FirstPageCache;
    QTest::newRow("a file larger than the write buffer") << Store::LargeFile;
}

void FullDiskTest::aFailedWriteKeepsTheOldFile()
{
    QFETCH(Store, store);
    const QString path = pathOf(store);
    writeThrough(store, 1);
    const QByteArray before = TestSupport::fileBytes(path);
    QVERIFY(!before.isEmpty());

    QVERIFY(m_disk->fill());
    TestSupport::LogCapture log;
    writeThrough(store, 2);
    QCOMPARE(TestSupport::fileBytes(path), before);
    const QStringList notes = log.notes(QStringLiteral("zelmio.files"));
    QVERIFY2(!notes.isEmpty() && notes.first().startsWith(QStringLiteral("Could not write ") + path + QStringLiteral(" (the old file is kept): ")),
             qPrintable(notes.join(QLatin1Char('\n'))));
    if (store == Store::Drafts) {
        // A new store reads the file as the next start would: every earlier draft is there.
        DraftManager restarted;
        QCOMPARE(restarted.loadDrafts().size(), 5);
    }

    // Once there is room again, the next write lands.
    m_disk->drain();
    writeThrough(store, 3);
    QVERIFY(TestSupport::fileBytes(path) != before);
}

// A failed image upload whose picture could not be written at capture (the disk was full):
// while it still cannot be written, no draft that points at nothing is saved, and standard
// error says the capture is lost; with room again, the draft comes with its picture.
void FullDiskTest::anImageDraftIsWrittenOnlyWithItsPicture()
{
    ClipboardEntry image;
    image.id = QStringLiteral("0F0F0F0F-1111-2222-3333-444444444444");
    image.contentType = QStringLiteral("image");
    image.createdAt = QDateTime::currentDateTimeUtc();
    image.uploadFailed = true;
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(pixels.save(&buffer, "PNG"));
    DraftManager &drafts = TestSupport::services().drafts();
    const QString picture = *DraftManager::picturePath(image.id);
    QFile::remove(picture);

    QVERIFY(m_disk->fill());
    TestSupport::LogCapture log;
    drafts.saveDraft(image, png);
    QVERIFY(drafts.loadDrafts().isEmpty());
    QVERIFY(!QFile::exists(picture));
    QVERIFY2(log.notes(QStringLiteral("zelmio.files")).contains(QStringLiteral("The captured item ") + image.id
                                                                 + QStringLiteral(" could not be kept: its picture could not be written")),
             qPrintable(log.notes(QStringLiteral("zelmio.files")).join(QLatin1Char('\n'))));

    m_disk->drain();
    drafts.saveDraft(image, png);
    const QList<ClipboardEntry> kept = drafts.loadDrafts();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().displayImageData, std::optional<QString>(picture));
    QCOMPARE(QImage(picture).size(), QSize(40, 30));
}

ZELMIO_TEST_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
