/*
 * Tests the two JSON stores in the support folder. DraftManager keeps clipboard.json, whose
 * rewrites run on the store's own thread, and LocalCacheManager keeps first_page_cache.json, whose
 * saves and loads run in the caller and log one line each. saveDraft and removeDraft queue a
 * rewrite of the whole file and return at once. The tests expect a following loadDrafts() to
 * reflect every queued change, and clearAllDrafts to delete the file with no earlier save landing
 * after it. loadDrafts returns only entries whose upload_failed is true. When the file cannot be
 * decoded, the next rewrite moves the old bytes to a clipboard.json.unreadable-* file beside it.
 * HeldDraftFile puts a named pipe in the drafts file's place to hold the store's read and show
 * that the caller is not held with it.
 */
#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtConcurrent>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time has milliseconds, 05.678, so the stored text must show them as "05.678000+0000". failed
// defaults to true because only failed entries come back from loadDrafts(). The cache tests pass
// false.
ClipboardEntry textEntry(const QString &id, const QString &content, bool failed = true)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = QStringLiteral("text");
    entry.content = content;
    entry.createdAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    entry.uploadFailed = failed;
    return entry;
}

QStringList idsOf(const QList<ClipboardEntry> &entries)
{
    QStringList ids;
    for (const ClipboardEntry &entry : entries)
        ids << entry.id;
    return ids;
}

// Writes the bytes straight to disk, bypassing the store, so tests can plant content the store
// would never write itself.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns an empty array when the file is missing or its top level is not a JSON array, so its
// size() is 0 in those cases.
QJsonArray fileArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// A has upload_failed true and B has it false, so loading this content yields only A as a draft
// while the file still holds both entries.
const QByteArray kTwoStoredEntries =
    R"([{"id":"A","content_type":"text","content":"a","created_at":"2025-01-02T03:04:05.678000+0000",)"
    R"("is_bookmarked":false,"upload_failed":true},)"
    R"({"id":"B","content_type":"text","content":"b","created_at":"2025-01-02T03:04:05.678000+0000",)"
    R"("is_bookmarked":false,"upload_failed":false}])";
// Keeps the ids in file order, so a comparison also checks the order the store wrote.
QStringList fileIds(const QString &path)
{
    QStringList ids;
    for (const QJsonValue &stored : fileArray(path))
        ids << stored.toObject().value(QStringLiteral("id")).toString();
    return ids;
}

// A named pipe in the drafts file's place: the store's next read of it waits until feed()
// writes the pipe's one content. The feeding thread waits for release(), or frees the read by
// itself after a long while, so that a caller held by the read fails the test instead of hanging.
class HeldDraftFile
{
public:
    HeldDraftFile(const QString &path, QByteArray content)
        : m_path(QFile::encodeName(path))
        , m_content(std::move(content))
    {
        // The pipe is private to the owner. The feeder thread is started only when the pipe
        // exists, so made() false means no thread to join.
        m_made = mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_feeder = std::thread([this] { feedWhenReleased(); });
    }
    ~HeldDraftFile()
    {
        // Releasing before the join lets a feeder that is still waiting go on at once, instead of
        // sitting out its 30-second limit.
        release();
        if (m_feeder.joinable())
            m_feeder.join();
    }
    bool made() const { return m_made; }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_releasedChanged.notify_all();
    }
    // Whether the read had to be freed without release(): its caller was held all along.
    bool freedByItself()
    {
        const std::lock_guard lock(m_mutex);
        return m_freedByItself;
    }

private:
    void feedWhenReleased()
    {
        {
            std::unique_lock lock(m_mutex);
            // wait_for with a predicate returns false only when the 30 seconds pass without
            // release(). That false is what freedByItself() later reports as true.
            m_freedByItself = !m_releasedChanged.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
        }
        // Opening for writing waits for the reader; the pipe's end is the end of the file.
        const int fd = ::open(m_path.constData(), O_WRONLY);
        // If open fails, nothing is written and the thread ends.
        if (fd < 0)
            return;
        [[maybe_unused]] const ssize_t written = ::write(fd, m_content.constData(), size_t(m_content.size()));
        ::close(fd);
    }

    const QByteArray m_path;
    const QByteArray m_content;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    bool m_freedByItself = false;
    std::thread m_feeder;
};


} // namespace

class LocalStoresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void draftRoundTripKeepsTheStoredFormAndTime();
    void resavedDraftMovesToTheEnd();
    void onlyFailedEntriesAreDraftsAndRewritesDropTheRest();
    void unreadableDraftFile_data();
    void unreadableDraftFile();
    void imageDraftComesBackWithItsPicture();
    void clearAllDraftsDeletesTheFile();
    void unwritableDraftFileIsIgnored();
    void saveReturnsWhileTheStoreWaitsForTheDisk();
    void loadAfterABurstSeesEverySaveAndRemoval();
    void clearingAfterABurstLeavesNoDraft();
    void queuedRewritesFinishBeforeTheStoreGoes();
    void concurrentSavesKeepEveryDraft();
    void cacheWithoutFile();
    void cacheRoundTrip();
    void corruptCache_data();
    void corruptCache();
    void unwritableCacheKeepsGoing();
};

void LocalStoresTest::init()
{
    // clearAllDrafts() deletes the drafts file, and the cache file is removed, so each test starts
    // with both stores empty.
    TestSupport::services().drafts().clearAllDrafts();
    QFile::remove(TestSupport::services().localCache().filePath());
}

void LocalStoresTest::draftRoundTripKeepsTheStoredFormAndTime()
{
    ClipboardEntry entry = textEntry(QStringLiteral("11111111-2222-3333-4444-555555555555"), QStringLiteral("hello"));
    entry.isBookmarked = true;
    TestSupport::services().drafts().saveDraft(entry);

    const QString path = TestSupport::services().drafts().filePath();
    QTRY_VERIFY(QFile::exists(path)); // written on the store's own thread
    QVERIFY(path.endsWith(QLatin1String("/Zelmio/clipboard.json")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains('\n')); // compact
    const QJsonObject stored = QJsonDocument::fromJson(bytes).array().first().toObject();
    // Microseconds are written with six digits and the offset as +0000.
    QCOMPARE(stored.value(QStringLiteral("created_at")).toString(), QStringLiteral("2025-01-02T03:04:05.678000+0000"));
    // keys() is sorted, so this checks the exact set of six stored fields, with nothing extra such
    // as file_path.
    QCOMPARE(stored.keys(), (QStringList{QStringLiteral("content"), QStringLiteral("content_type"),
                                         QStringLiteral("created_at"), QStringLiteral("id"),
                                         QStringLiteral("is_bookmarked"), QStringLiteral("upload_failed")}));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // No group or other read or write bit may be set on the drafts file.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

    const QList<ClipboardEntry> drafts = TestSupport::services().drafts().loadDrafts();
    QCOMPARE(drafts.size(), 1);
    QCOMPARE(drafts.first().id, entry.id);
    QCOMPARE(drafts.first().content, entry.content);
    QCOMPARE(drafts.first().createdAt, entry.createdAt);
    QVERIFY(drafts.first().isBookmarked && drafts.first().uploadFailed);
}

void LocalStoresTest::resavedDraftMovesToTheEnd()
{
    DraftManager &drafts = TestSupport::services().drafts();
    drafts.saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a")));
    drafts.saveDraft(textEntry(QStringLiteral("B"), QStringLiteral("b")));
    drafts.saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a again")));
    const QList<ClipboardEntry> loaded = drafts.loadDrafts();
    // Saving A again drops its earlier place and appends it, so the order becomes B, A and the
    // entry carries the newer content.
    QCOMPARE(idsOf(loaded), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    QCOMPARE(loaded.last().content, std::optional<QString>(QStringLiteral("a again")));

    drafts.removeDraft(textEntry(QStringLiteral("B"), QString()));
    QCOMPARE(idsOf(drafts.loadDrafts()), QStringList{QStringLiteral("A")});
    // ids are compared as exact texts
    drafts.removeDraft(textEntry(QStringLiteral("a"), QString()));
    QCOMPARE(idsOf(drafts.loadDrafts()), QStringList{QStringLiteral("A")});
}

void LocalStoresTest::onlyFailedEntriesAreDraftsAndRewritesDropTheRest()
{
    const QString path = TestSupport::services().drafts().filePath();
    writeFile(path, kTwoStoredEntries);
    // Only A comes back, because B's upload_failed is false. Yet the file still holds both.
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), QStringList{QStringLiteral("A")});
    QCOMPARE(fileArray(path).size(), 2); // reading leaves the file alone

    // removing an id that is not there still rewrites the file, without "B"
    TestSupport::services().drafts().removeDraft(textEntry(QStringLiteral("none"), QString()));
    // The rewrite runs on the store's thread, so the check polls until the file has shrunk to one
    // entry.
    QTRY_COMPARE(fileArray(path).size(), 1);
    const QJsonArray rewritten = fileArray(path);
    QCOMPARE(rewritten.first().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("A"));
}

void LocalStoresTest::unreadableDraftFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // The rows cover a truncated document, an empty file, an object at the top level, invalid
    // bytes, and an array whose second element lacks content_type. Only that last case keeps a
    // draft, A.
    QTest::addColumn<QStringList>("kept"); // the drafts that decode
    QTest::newRow("not JSON") << QByteArray("[{\"id\":") << QStringList();
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("object, not an array") << QByteArray(R"({"id":"A","content_type":"text"})") << QStringList();
    QTest::newRow("one bad element") << QByteArray(kTwoStoredEntries).replace(R"("content_type":"text","content":"b")", R"("content":"b")")
                                     << QStringList{QStringLiteral("A")};
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3) << QStringList();
}

void LocalStoresTest::unreadableDraftFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    const QString path = TestSupport::services().drafts().filePath();
    writeFile(path, content);
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), kept);

    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("NEW"), QStringLiteral("n")));
    // The save builds on the drafts that decoded, so the file now holds the kept drafts plus NEW.
    // For example, the "one bad element" row gives A, NEW.
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), kept + QStringList{QStringLiteral("NEW")});
    QCOMPARE(fileArray(path).size(), kept.size() + 1);
    // What the file held is still there, beside it.
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("clipboard.json.unreadable-*")});
    // Exactly one set-aside copy is expected, holding the original bytes.
    QCOMPARE(aside.size(), 1);
    QFile setAside(QFileInfo(path).path() + QLatin1Char('/') + aside.first());
    QVERIFY(setAside.open(QIODevice::ReadOnly));
    QCOMPARE(setAside.readAll(), content);
    // Removing the copy keeps the next data row's count at one.
    QVERIFY(setAside.remove());
}

void LocalStoresTest::imageDraftComesBackWithItsPicture()
{
    ClipboardEntry image;
    image.id = QStringLiteral("1A2B3C4D-0000-1111-2222-333344445555");
    image.contentType = QStringLiteral("image");
    image.createdAt = QDateTime::currentDateTimeUtc();
    image.isUploading = false;
    image.uploadFailed = true;
    image.displayImageData = QStringLiteral("/somewhere/else.png"); // local only: never stored
    image.isThumbnail = false;
    // picturePath returns an optional. Here it must hold a path inside the settings' images
    // folder, where the capture's PNG is placed before the save.
    const QString picture = *DraftManager::picturePath(image.id);
    QVERIFY(picture.startsWith(TestSupport::services().settings().imagesDir() + QLatin1Char('/')));
    writeFile(picture, QByteArray("the capture's PNG"));
    TestSupport::services().drafts().saveDraft(image);

    const QList<ClipboardEntry> drafts = TestSupport::services().drafts().loadDrafts();
    QCOMPARE(drafts.size(), 1);
    // The loaded draft points at the file under the images folder, not at the displayImageData it
    // was saved with.
    QCOMPARE(drafts.first().displayImageData, std::optional<QString>(picture)); // the capture's own file
    QVERIFY(!drafts.first().isThumbnail);
    QVERIFY(!drafts.first().content && !drafts.first().filePath);
    QVERIFY(!drafts.first().isUploading);
    // The stored entry has no file_path field, because only the picture's own file is used on
    // load.
    QVERIFY(!fileArray(TestSupport::services().drafts().filePath()).first().toObject().contains(QStringLiteral("file_path")));
    QVERIFY(QFile::remove(picture));
}

void LocalStoresTest::clearAllDraftsDeletesTheFile()
{
    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a")));
    QTRY_VERIFY(QFile::exists(TestSupport::services().drafts().filePath()));
    TestSupport::services().drafts().clearAllDrafts();
    QVERIFY(!QFile::exists(TestSupport::services().drafts().filePath()));
    TestSupport::services().drafts().clearAllDrafts(); // nothing to delete: ignored
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
}

void LocalStoresTest::unwritableDraftFileIsIgnored()
{
    // A folder in the file's place makes every read and write fail, for root too.
    const QString path = TestSupport::services().drafts().filePath();
    QVERIFY(QDir().mkpath(path));
    TestSupport::LogCapture log;
    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a")));
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
    // Each failed write says so on standard error.
    const QStringList notes = log.notes(QStringLiteral("zelmio.files"));
    // Only the failed write leaves a note in this category. The failed read in loadDrafts() adds
    // none, so the count is one.
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(QStringLiteral("Could not write ") + path), qPrintable(notes.first()));
    QVERIFY(QDir(path).removeRecursively());
}

// 40 saves run on the thread pool at once. Their order is not fixed, so both lists are sorted
// before comparing, and the check only proves that no save was lost.
void LocalStoresTest::concurrentSavesKeepEveryDraft()
{
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids << QStringLiteral("D%1").arg(i);
    QtConcurrent::blockingMap(ids, [](const QString &id) {
        TestSupport::services().drafts().saveDraft(textEntry(id, id));
    });
    QStringList loaded = idsOf(TestSupport::services().drafts().loadDrafts());
    loaded.sort();
    ids.sort();
    QCOMPARE(loaded, ids);
}

void LocalStoresTest::saveReturnsWhileTheStoreWaitsForTheDisk()
{
    const QString path = TestSupport::services().drafts().filePath();
    // The pipe's content is the two stored entries. The store's read of the drafts file waits
    // until release() lets the feeder write them.
    HeldDraftFile held(path, kTwoStoredEntries);
    QVERIFY(held.made());

    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("NEW"), QStringLiteral("n")));
    held.release();
    // Had saveDraft waited for its own read, release() would have come only after the feeder freed
    // the read by itself after 30 seconds, and this would be true.
    QVERIFY(!held.freedByItself()); // the caller did not wait for the store's read and write

    // The rewrite built on what it read once it could.
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), (QStringList{QStringLiteral("A"), QStringLiteral("NEW")}));
    // The rewrite left a regular file where the pipe was.
    QVERIFY(QFileInfo(path).isFile());
}

void LocalStoresTest::loadAfterABurstSeesEverySaveAndRemoval()
{
    DraftManager &drafts = TestSupport::services().drafts();
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("D%1").arg(i);
        drafts.saveDraft(textEntry(id, id));
        expected << id;
        // On i = 3, 7, 11, …, the id two steps back (D1, D5, D9, …) is removed. After i = 3, for
        // example, the expected list is D0, D2, D3.
        if (i % 4 == 3) {
            const QString earlier = QStringLiteral("D%1").arg(i - 2);
            drafts.removeDraft(textEntry(earlier, QString()));
            expected.removeAll(earlier);
        }
    }
    // Resaving D0 moves it from the front to the end of the expected list.
    drafts.saveDraft(textEntry(QStringLiteral("D0"), QStringLiteral("again")));
    expected.removeAll(QStringLiteral("D0"));
    expected << QStringLiteral("D0");

    // The load right after the burst and the file itself must both show every queued save and
    // removal, in order.
    QCOMPARE(idsOf(drafts.loadDrafts()), expected);
    QCOMPARE(fileIds(drafts.filePath()), expected);
}

void LocalStoresTest::clearingAfterABurstLeavesNoDraft()
{
    DraftManager &drafts = TestSupport::services().drafts();
    QSignalSpy cleared(&drafts, &DraftManager::allDraftsCleared);
    for (int i = 0; i < 20; ++i)
        drafts.saveDraft(textEntry(QStringLiteral("D%1").arg(i), QStringLiteral("d")));
    drafts.clearAllDrafts();
    // One clear gives exactly one allDraftsCleared signal.
    QCOMPARE(cleared.size(), 1);
    QVERIFY(!QFile::exists(drafts.filePath())); // no save made before the clearing lands after it
    QVERIFY(drafts.loadDrafts().isEmpty());

    drafts.saveDraft(textEntry(QStringLiteral("AFTER"), QStringLiteral("a")));
    // A save after the clear starts a fresh file holding only the new draft.
    QCOMPARE(idsOf(drafts.loadDrafts()), QStringList{QStringLiteral("AFTER")});
}

void LocalStoresTest::queuedRewritesFinishBeforeTheStoreGoes()
{
    QStringList expected;
    {
        // This second store uses the same drafts file as the shared service, which is why its
        // result is read through the service's filePath().
        DraftManager store;
        for (int i = 0; i < 30; ++i) {
            const QString id = QStringLiteral("Q%1").arg(i);
            store.saveDraft(textEntry(id, id));
            expected << id;
        }
        store.removeDraft(textEntry(QStringLiteral("Q1"), QString()));
        store.saveDraft(textEntry(QStringLiteral("Q0"), QStringLiteral("again")));
    }
    expected.removeAll(QStringLiteral("Q1"));
    expected.removeAll(QStringLiteral("Q0"));
    expected << QStringLiteral("Q0");
    QCOMPARE(fileIds(TestSupport::services().drafts().filePath()), expected);
}

void LocalStoresTest::cacheWithoutFile()
{
    TestSupport::LogCapture log;
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
    // Loading with no cache file logs exactly this one line and returns nothing.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [LocalCache] Cache file does not exist")});
}

void LocalStoresTest::cacheRoundTrip()
{
    QList<ClipboardEntry> items;
    for (int i = 0; i < 5; ++i)
        items << textEntry(QString::number(100 + i), QStringLiteral("item %1").arg(i), false);
    items[2].isBookmarked = true;

    TestSupport::LogCapture log;
    TestSupport::services().localCache().saveItems(items);
    const QString path = TestSupport::services().localCache().filePath();
    QVERIFY(path.endsWith(QLatin1String("/Zelmio/first_page_cache.json")));
    // saveItems writes before returning, so the file is checked at once, without polling, and the
    // log line names its path.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [LocalCache] Saved 5 items to cache: ") + path});
    QCOMPARE(fileArray(path).at(0).toObject().value(QStringLiteral("created_at")).toString(),
             QStringLiteral("2025-01-02T03:04:05.678000+0000"));

    log.clear();
    const QList<ClipboardEntry> loaded = TestSupport::services().localCache().loadItems();
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [LocalCache] Loaded 5 items from cache")});
    QCOMPARE(idsOf(loaded), idsOf(items));
    QCOMPARE(loaded[2].createdAt, items[2].createdAt);
    QVERIFY(loaded[2].isBookmarked && !loaded[1].isBookmarked);

    // Saving an empty list replaces the cache, so loading it back yields no items.
    TestSupport::services().localCache().saveItems({});
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
}

void LocalStoresTest::corruptCache_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // the decoding error's description
    // Each reason is the decoding error's own text, which the failure line carries after "Failed
    // to load cache: ".
    QTest::newRow("not JSON") << QByteArray("[") << QStringLiteral("data corrupted: not valid JSON: unterminated array");
    QTest::newRow("object") << QByteArray(R"({"items":[]})")
                            << QStringLiteral("type mismatch for \"value\": expected an array, found an object");
    QTest::newRow("bad element") << QByteArray(R"([{"id":true,"content_type":"text"}])")
                                 << QStringLiteral("type mismatch for \"id\": expected a string, found a Boolean");
}

void LocalStoresTest::corruptCache()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    writeFile(TestSupport::services().localCache().filePath(), content);
    TestSupport::LogCapture log;
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
    // A corrupt cache yields an empty list and exactly one line stating why.
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [LocalCache] Failed to load cache: ") + reason));
}

void LocalStoresTest::unwritableCacheKeepsGoing()
{
    const QString path = TestSupport::services().localCache().filePath();
    QVERIFY(QDir().mkpath(path));
    TestSupport::LogCapture log;
    TestSupport::services().localCache().saveItems({textEntry(QStringLiteral("1"), QStringLiteral("x"), false)});
    // Each failure line carries the error's own description.
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [LocalCache] Failed to save cache: Filename refers to a directory")));
    log.clear();
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
    // The load failure carries its own error text, different from the save's.
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [LocalCache] Failed to load cache: file to open is a directory")));
    QVERIFY(QDir(path).removeRecursively());
}

ZELMIO_TEST_MAIN(LocalStoresTest)
#include "tst_localstores.moc"
