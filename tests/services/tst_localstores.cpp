#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QtConcurrent>

namespace {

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QJsonArray fileArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

const QByteArray kTwoStoredEntries =
    R"([{"id":"A","content_type":"text","content":"a","created_at":"2025-01-02T03:04:05.678000+0000",)"
    R"("is_bookmarked":false,"upload_failed":true},)"
    R"({"id":"B","content_type":"text","content":"b","created_at":"2025-01-02T03:04:05.678000+0000",)"
    R"("is_bookmarked":false,"upload_failed":false}])";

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
    void imageDraftComesBackWithoutImageData();
    void clearAllDraftsDeletesTheFile();
    void unwritableDraftFileIsIgnored();
    void concurrentSavesKeepEveryDraft();
    void cacheWithoutFile();
    void cacheRoundTrip();
    void corruptCache_data();
    void corruptCache();
    void unwritableCacheKeepsGoing();
};

void LocalStoresTest::init()
{
    TestSupport::services().drafts().clearAllDrafts();
    QFile::remove(TestSupport::services().localCache().filePath());
}

void LocalStoresTest::draftRoundTripKeepsTheStoredFormAndTime()
{
    ClipboardEntry entry = textEntry(QStringLiteral("11111111-2222-3333-4444-555555555555"), QStringLiteral("hello"));
    entry.isBookmarked = true;
    TestSupport::services().drafts().saveDraft(entry);

    const QString path = TestSupport::services().drafts().filePath();
    QVERIFY(path.endsWith(QLatin1String("/Zelmio/clipboard.json")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains('\n')); // compact
    const QJsonObject stored = QJsonDocument::fromJson(bytes).array().first().toObject();
    QCOMPARE(stored.value(QStringLiteral("created_at")).toString(), QStringLiteral("2025-01-02T03:04:05.678000+0000"));
    QCOMPARE(stored.keys(), (QStringList{QStringLiteral("content"), QStringLiteral("content_type"),
                                         QStringLiteral("created_at"), QStringLiteral("id"),
                                         QStringLiteral("is_bookmarked"), QStringLiteral("upload_failed")}));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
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
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), QStringList{QStringLiteral("A")});
    QCOMPARE(fileArray(path).size(), 2); // reading leaves the file alone

    // removing an id that is not there still rewrites the file, without "B"
    TestSupport::services().drafts().removeDraft(textEntry(QStringLiteral("none"), QString()));
    const QJsonArray rewritten = fileArray(path);
    QCOMPARE(rewritten.size(), 1);
    QCOMPARE(rewritten.first().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("A"));
}

void LocalStoresTest::unreadableDraftFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("object, not an array") << QByteArray(R"({"id":"A","content_type":"text"})");
    QTest::newRow("one bad element") << QByteArray(kTwoStoredEntries).replace(R"("content_type":"text","content":"b")", R"("content":"b")");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
}

void LocalStoresTest::unreadableDraftFile()
{
    QFETCH(QByteArray, content);
    const QString path = TestSupport::services().drafts().filePath();
    writeFile(path, content);
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());

    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("NEW"), QStringLiteral("n")));
    QCOMPARE(idsOf(TestSupport::services().drafts().loadDrafts()), QStringList{QStringLiteral("NEW")});
    QCOMPARE(fileArray(path).size(), 1);
}

void LocalStoresTest::imageDraftComesBackWithoutImageData()
{
    ClipboardEntry image;
    image.id = QStringLiteral("IMG");
    image.contentType = QStringLiteral("image");
    image.createdAt = QDateTime::currentDateTimeUtc();
    image.isUploading = false;
    image.uploadFailed = true;
    image.displayImageData = QStringLiteral("/somewhere/Images/IMG.png");
    image.isThumbnail = false;
    TestSupport::services().drafts().saveDraft(image);

    const QList<ClipboardEntry> drafts = TestSupport::services().drafts().loadDrafts();
    QCOMPARE(drafts.size(), 1);
    QVERIFY(!drafts.first().displayImageData);
    QVERIFY(!drafts.first().content && !drafts.first().filePath);
    QVERIFY(drafts.first().isThumbnail);
    QVERIFY(!drafts.first().isUploading);
}

void LocalStoresTest::clearAllDraftsDeletesTheFile()
{
    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a")));
    QVERIFY(QFile::exists(TestSupport::services().drafts().filePath()));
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
    TestSupport::services().drafts().saveDraft(textEntry(QStringLiteral("A"), QStringLiteral("a")));
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
    QVERIFY(QDir(path).removeRecursively());
}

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

void LocalStoresTest::cacheWithoutFile()
{
    TestSupport::LogCapture log;
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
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
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [LocalCache] Saved 5 items to cache: ") + path});
    QCOMPARE(fileArray(path).at(0).toObject().value(QStringLiteral("created_at")).toString(),
             QStringLiteral("2025-01-02T03:04:05.678000+0000"));

    log.clear();
    const QList<ClipboardEntry> loaded = TestSupport::services().localCache().loadItems();
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [LocalCache] Loaded 5 items from cache")});
    QCOMPARE(idsOf(loaded), idsOf(items));
    QCOMPARE(loaded[2].createdAt, items[2].createdAt);
    QVERIFY(loaded[2].isBookmarked && !loaded[1].isBookmarked);

    TestSupport::services().localCache().saveItems({});
    QVERIFY(TestSupport::services().localCache().loadItems().isEmpty());
}

void LocalStoresTest::corruptCache_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // the decoding error's description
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
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [LocalCache] Failed to load cache: file to open is a directory")));
    QVERIFY(QDir(path).removeRecursively());
}

ZELMIO_TEST_MAIN(LocalStoresTest)
#include "tst_localstores.moc"
