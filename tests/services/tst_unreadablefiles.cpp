// Store files that cannot be read in full (cut short, garbage, empty, one bad entry among good
// ones): each store keeps every entry that decodes, moves the file aside before anything is
// written over it, and says so on standard error.
#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/StoreFiles.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Store = TestSupport::StoreFile;

// Builds one entry with id E<n> in the store's snake_case keys. With valid set to false the id
// becomes an array, so that entry alone fails to decode while its neighbours stay good.
QJsonObject storedEntry(int n, bool valid = true)
{
    QJsonObject entry{{QStringLiteral("id"), QStringLiteral("E%1").arg(n)},
                      {QStringLiteral("content_type"), QStringLiteral("text")},
                      {QStringLiteral("content"), QStringLiteral("entry %1").arg(n)},
                      {QStringLiteral("created_at"), QStringLiteral("2025-01-02T03:04:05.678000+0000")},
                      {QStringLiteral("is_bookmarked"), false},
                      {QStringLiteral("upload_failed"), true}};
    if (!valid)
        entry.insert(QStringLiteral("id"), QJsonArray{1, 2}); // no id can be made of it
    return entry;
}

// Bad entries go in right after the third good one, so entryFile(5, 1) holds E1, E2, E3, a bad
// E100, E4 and E5, and the reader must skip a bad entry in the middle. With fewer than three good
// entries no bad ones are added at all.
QByteArray entryFile(int good, int bad)
{
    QJsonArray array;
    for (int n = 1; n <= good; ++n) {
        array.append(storedEntry(n));
        if (n == 3)
            for (int b = 0; b < bad; ++b)
                array.append(storedEntry(100 + b, false));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Every settings key is present here. The "a key missing" row drops always_on_top and expects the
// defaults back, so a file missing one key counts as unreadable and is not filled in.
const QByteArray kSettings = R"({"hotkey":"Control + Option + V","hide_after_paste":false,"launch_at_login":true,)"
                             R"("dark_mode":false,"sidebar_visible":false,"always_on_top":false})";

QString pathOf(Store store)
{
    return TestSupport::storeFilePath(store);
}

// What the store reads: the ids of the entries it kept (settings: its hotkey, or "defaults").
QStringList readThrough(Store store)
{
    // Settings have no ids, so the hotkey stands for a file that was read and "defaults" for one
    // that was not. Because the check compares with AppSettings(), a file holding exactly the
    // default values would also report "defaults".
    AppServices &services = TestSupport::services();
    QList<ClipboardEntry> entries;
    switch (store) {
    case Store::Drafts:
        entries = services.drafts().loadDrafts();
        break;
    case Store::Settings: {
        const AppSettings settings = services.settings().load();
        return {settings == AppSettings() ? QStringLiteral("defaults") : settings.hotkey};
    }
    case Store::FirstPageCache:
        entries = services.localCache().loadItems();
        break;
    }
    QStringList ids;
    for (const ClipboardEntry &entry : entries)
        ids << entry.id;
    return ids;
}

// Makes one real write per store. The test checks after it that the moved-aside copy is untouched
// and that no second copy appears.
void writeThrough(Store store)
{
    AppServices &services = TestSupport::services();
    ClipboardEntry entry;
    entry.id = QStringLiteral("NEW");
    entry.contentType = QStringLiteral("text");
    entry.content = QStringLiteral("new");
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.uploadFailed = true;
    switch (store) {
    case Store::Drafts:
        services.drafts().saveDraft(entry);
        services.drafts().loadDrafts(); // waits for the store's writer
        break;
    case Store::Settings:
        // Any change will do; this case only needs the settings store to write its file again.
        services.settings().update([](AppSettings &settings) { settings.sidebarVisible = false; });
        break;
    case Store::FirstPageCache:
        // saveItems replaces the cache with this single entry, which is why the final read-back
        // for this store expects NEW alone.
        services.localCache().saveItems({entry});
        break;
    }
}

QStringList asideFiles(const QString &path)
{
    // A moved-aside copy is named after the store file plus ".unreadable-" and some suffix, and
    // sits in the same folder.
    return QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
}

QStringList ids(int count)
{
    QStringList list;
    for (int n = 1; n <= count; ++n)
        list << QStringLiteral("E%1").arg(n);
    return list;
}

} // namespace

class UnreadableFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void unreadableFileIsSetAsideAndItsGoodEntriesKept_data();
    void unreadableFileIsSetAsideAndItsGoodEntriesKept();
    void readableFilesStayWhereTheyAre();
};

void UnreadableFilesTest::init()
{
    // Removes every store file and every earlier copy, so each data row starts with no moved-aside
    // file at all.
    for (Store store : {Store::Drafts, Store::Settings, Store::FirstPageCache}) {
        const QString path = pathOf(store);
        QFile::remove(path);
        for (const QString &aside : asideFiles(path))
            QFile::remove(QFileInfo(path).path() + QLatin1Char('/') + aside);
    }
}

void UnreadableFilesTest::unreadableFileIsSetAsideAndItsGoodEntriesKept_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kept");

    const QByteArray six = entryFile(6, 0);
    // Twenty bytes that are not JSON, with zero bytes inside. The length is passed explicitly so
    // the array does not stop at the first zero byte.
    const QByteArray garbage("\x89PNG\r\n\x1a\n\x00\x00garbage\xff\xfe", 20);
    for (Store store : {Store::Drafts, Store::FirstPageCache}) {
        const char *name = store == Store::Drafts ? "drafts" : "first-page cache";
        // Half of a valid six-entry file is expected to yield no entries, even though its first
        // entries are complete in the text.
        QTest::addRow("%s: cut short", name) << store << six.left(six.size() / 2) << QStringList();
        QTest::addRow("%s: garbage", name) << store << garbage << QStringList();
        QTest::addRow("%s: five good, one bad", name) << store << entryFile(5, 1) << ids(5);
        QTest::addRow("%s: empty", name) << store << QByteArray() << QStringList();
        // Valid JSON that is not an array is handled like garbage: it is moved aside and nothing
        // is kept.
        QTest::addRow("%s: not an array", name) << store << QByteArray(R"({"items":[]})") << QStringList();
    }
    // Settings keep no partial result: every unreadable variant falls back to the defaults.
    QTest::newRow("settings: cut short") << Store::Settings << kSettings.left(40) << QStringList{QStringLiteral("defaults")};
    QTest::newRow("settings: garbage") << Store::Settings << garbage << QStringList{QStringLiteral("defaults")};
    QTest::newRow("settings: empty") << Store::Settings << QByteArray() << QStringList{QStringLiteral("defaults")};
    QTest::newRow("settings: a key missing") << Store::Settings << QByteArray(kSettings).replace(R"(,"always_on_top":false)", "")
                                             << QStringList{QStringLiteral("defaults")};
}

void UnreadableFilesTest::unreadableFileIsSetAsideAndItsGoodEntriesKept()
{
    QFETCH(Store, store);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    const QString path = pathOf(store);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    TestSupport::LogCapture log;
    QCOMPARE(readThrough(store), kept);
    const QStringList aside = asideFiles(path);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QFileInfo(path).path() + QLatin1Char('/') + aside.first();
    const QStringList notes = log.notes(QStringLiteral("zelmio.files"));
    // Exactly one note must appear in the files logging category. It starts with the store's path
    // and ends with the full path of the copy, so the message tells where the old bytes went.
    QVERIFY2(notes.size() == 1 && notes.first().startsWith(QStringLiteral("Could not read ") + path)
                 && notes.first().endsWith(QStringLiteral("moved it aside as ") + asidePath),
             qPrintable(notes.join(QLatin1Char('\n'))));
    // Read again, the store finds the entries it kept and sets nothing more aside.
    QCOMPARE(readThrough(store), kept);

    writeThrough(store);
    // The copy still holds the original bytes after a write, so the store moves the file aside
    // when it reads it and not again when it writes.
    QCOMPARE(TestSupport::fileBytes(asidePath), content); // byte for byte what the user had
    QCOMPARE(asideFiles(path).size(), 1);
    // The read-back is done for the two entry stores only: drafts keep what was decoded and append
    // NEW, while the first-page cache is replaced by NEW alone.
    if (store != Store::Settings)
        QCOMPARE(readThrough(store), store == Store::Drafts ? kept + QStringList{QStringLiteral("NEW")} : QStringList{QStringLiteral("NEW")});
}

void UnreadableFilesTest::readableFilesStayWhereTheyAre()
{
    const QList<QPair<Store, QByteArray>> files{{Store::Drafts, entryFile(3, 0)},
                                                {Store::Settings, kSettings},
                                                {Store::FirstPageCache, entryFile(3, 0)}};
    TestSupport::LogCapture log;
    for (const auto &[store, content] : files) {
        QFile file(pathOf(store));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing before the read makes the store see the full content.
        file.close();
        QVERIFY(!readThrough(store).isEmpty());
        QVERIFY(asideFiles(pathOf(store)).isEmpty());
    }
    // Well-formed files produce no note at all in the files category.
    QVERIFY(log.notes(QStringLiteral("zelmio.files")).isEmpty());
}

ZELMIO_TEST_MAIN(UnreadableFilesTest)
#include "tst_unreadablefiles.moc"
