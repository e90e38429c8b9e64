/*
 * Checks how MainViewModel reacts to shared notifications: live WebSocket events, clipboard
 * captures, upload outcomes and the socket's connection status. Each test seeds the item list with
 * selectAndSeed once the category's load has ended, emits a notification, then runs one event-loop
 * turn through deliver, because the view model handles notifications on a later turn. Log output
 * is filtered down to handler lines and compared exactly, including how ids and event kinds with
 * control or bidi characters are escaped. The last tests check that a destroyed view model is
 * never touched by a notification or status change that was still queued.
 */
#include "core/Notifications.h"
#include "services/WebSocketService.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fixed creation time makes seeded entries differ only by id and content.
ClipboardEntry textEntry(const QString &id, const QString &content = u"hello"_s)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = u"text"_s;
    entry.content = content;
    entry.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return entry;
}

// Keeps the order and any duplicates, so a list holding A twice is compared as such.
QStringList idsOf(const QList<ClipboardEntry> &entries)
{
    QStringList ids;
    for (const ClipboardEntry &entry : entries)
        ids << entry.id;
    return ids;
}

// Lets the view model's load for its filter key end (it fails: no service is configured here),
// then gives it a known list.
void selectAndSeed(MainViewModel &vm, const QString &key, const QList<ClipboardEntry> &seed)
{
    // The first turn lets the category's load begin. The wait ends once it finishes, and the
    // second turn handles what it queued, so the seeded list is set after the load.
    vm.selectCategory(key);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!vm.isLoading());
    QCoreApplication::processEvents();
    vm.items()->setEntries(seed);
}

// The lines of the handlers under test; a background load's failure lines are not theirs.
QStringList handlerLines(const TestSupport::LogCapture &log)
{
    // Drops load failure and LocalCache lines, which come from the background load, so tests
    // compare only the lines of the handlers.
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (!line.startsWith(u"Failed to load"_s) && !line.contains(u"[LocalCache]"_s))
            lines << line;
    }
    return lines;
}

void deliver()
{
    // The view model hears notifications on a later turn of the main loop.
    QCoreApplication::processEvents();
}

} // namespace

class MainViewModelEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The kind column holds WebSocketEvent::Kind as an int. expectedContentOfA is the content
    // expected on the row found for A, and expectedLines are the exact handler log lines.
    void liveEvents_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<QString>("expectedContentOfA");
        QTest::addColumn<QStringList>("expectedLines");

        // A is seeded twice, so the delete rows can show that every matching row goes.
        const QStringList seeded{u"A"_s, u"B"_s, u"A"_s};
        const int newItem = int(WebSocketEvent::Kind::NewItem);
        const int update = int(WebSocketEvent::Kind::UpdateItem);
        const int remove = int(WebSocketEvent::Kind::DeleteItem);
        const int unknown = int(WebSocketEvent::Kind::Unknown);

        // Only the "all" view inserts a new item, at row 0.
        QTest::newRow("new item on all goes on top")
            << u"all"_s << newItem << u"N"_s << QStringList{u"N"_s, u"A"_s, u"B"_s, u"A"_s} << u"old"_s
            << QStringList{u"[WebSocket] New item inserted: N"_s};
        // An id already in the list is neither inserted again nor logged.
        QTest::newRow("new item already listed: silent")
            << u"all"_s << newItem << u"B"_s << seeded << u"old"_s << QStringList{};
        // Every other view leaves the list unchanged and logs one line naming the skipped id.
        for (const QString &key : {u"bookmarked"_s, u"drafts"_s, u"Work"_s}) {
            QTest::addRow("new item skipped on %s", qPrintable(key))
                << key << newItem << u"N"_s << seeded << u"old"_s
                << QStringList{u"[WebSocket] 当前不在 all 视图，跳过新条目: N"_s};
        }
        // Updates reach the row in "all" and in a category view alike.
        QTest::newRow("update on all") << u"all"_s << update << u"A"_s << seeded << u"new text"_s
                                       << QStringList{u"[WebSocket] Item content updated: A"_s};
        QTest::newRow("update in a category view") << u"Work"_s << update << u"A"_s << seeded << u"new text"_s
                                                   << QStringList{u"[WebSocket] Item content updated: A"_s};
        // An update for an id not in the list changes nothing and logs nothing.
        QTest::newRow("update of an unlisted id") << u"all"_s << update << u"Z"_s << seeded << u"old"_s
                                                  << QStringList{};
        // Both A rows go, leaving only B. No A row remains, so the content column is not checked.
        QTest::newRow("delete removes every row with the id")
            << u"bookmarked"_s << remove << u"A"_s << QStringList{u"B"_s} << QString()
            << QStringList{u"[WebSocket] Item deleted: A"_s};
        // A delete logs its id even when no row matches.
        QTest::newRow("delete of an unknown id still logs")
            << u"all"_s << remove << u"Z"_s << seeded << u"old"_s << QStringList{u"[WebSocket] Item deleted: Z"_s};
        // The newline and U+202E are written as escapes, so the log entry stays on one line and
        // its text cannot be visually reversed.
        QTest::newRow("delete of an id with control and bidi characters")
            << u"all"_s << remove << u"Z\n\u202Eevil"_s << seeded << u"old"_s
            << QStringList{u"[WebSocket] Item deleted: Z\\u{000A}\\u{202E}evil"_s};
        // The raw message of an unknown event is written as its kind and size only: it may
        // carry clipboard text.
        QTest::newRow("unknown event") << u"all"_s << unknown << u"{\"event\":\"odd\",\"data\":\"secret clipboard text\"}"_s << seeded << u"old"_s
                                       << QStringList{u"[WebSocket] Unknown event: odd (46 bytes)"_s};
        // The 28 bytes are the length of the raw JSON text. The kind is read from "type" here and
        // from "event" in the row above, and its bidi mark is escaped.
        QTest::newRow("unknown event whose kind hides a bidi mark")
            << u"all"_s << unknown << u"{\"type\":\"x\\u202Ey\",\"data\":1}"_s << seeded << u"old"_s
            << QStringList{u"[WebSocket] Unknown event: x\\u{202E}y (28 bytes)"_s};
    }

    void liveEvents()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, eventId);
        QFETCH(QStringList, expectedIds);
        QFETCH(QString, expectedContentOfA);
        QFETCH(QStringList, expectedLines);

        MainViewModel vm(TestSupport::services());
        // The tester fails the test if the model's insert, remove or change signals disagree with
        // its rows.
        QAbstractItemModelTester tester(vm.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        selectAndSeed(vm, key, {textEntry(u"A"_s, u"old"_s), textEntry(u"B"_s), textEntry(u"A"_s, u"second"_s)});

        WebSocketEvent event;
        switch (WebSocketEvent::Kind(kind)) {
        case WebSocketEvent::Kind::NewItem:
            event = WebSocketEvent::newItem(textEntry(eventId, u"live"_s));
            break;
        // The update carries only an id and new content, so the contentType check below shows that
        // only the text is taken over.
        case WebSocketEvent::Kind::UpdateItem: {
            ClipboardEntry update;
            update.id = eventId;
            update.content = u"new text"_s;
            event = WebSocketEvent::updateItem(update);
            break;
        }
        case WebSocketEvent::Kind::DeleteItem:
            event = WebSocketEvent::deleteItem(eventId);
            break;
        default:
            event = WebSocketEvent::unknown(eventId);
            break;
        }

        TestSupport::LogCapture log;
        Q_EMIT Notifications::shared().webSocketMessage(event);
        // Still 3 rows right after the emit, so handling is deferred to a later turn.
        QCOMPARE(vm.items()->size(), 3); // never handled inside the post
        deliver();

        QCOMPARE(idsOf(vm.items()->entries()), expectedIds);
        QCOMPARE(handlerLines(log), expectedLines);
        // rowOf gives a negative row when the id is absent, as after a delete.
        const int rowOfA = vm.items()->rowOf(u"A"_s);
        if (rowOfA >= 0) {
            QCOMPARE(vm.items()->at(rowOfA).content.value_or(QString()), expectedContentOfA);
            QCOMPARE(vm.items()->at(rowOfA).contentType, u"text"_s); // only the text is taken over
        }
    }

    void liveImageItemStartsItsFullSizeDownloadOnlyAsThumbnail()
    {
        MainViewModel vm(TestSupport::services());
        // With a zero wait, a download would start at once if the item counted as a thumbnail.
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        selectAndSeed(vm, u"all"_s, {});
        ClipboardEntry image;
        image.id = u"img"_s;
        image.contentType = u"image"_s;
        // The word "original" in the path makes the item not a thumbnail, so its path is kept as
        // display data and no full-size download starts.
        image.thumbnail = u"/thumbs/img_original.png"_s; // "original" in the name: not a thumbnail

        TestSupport::LogCapture log;
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::newItem(image));
        deliver();
        QCOMPARE(vm.items()->size(), 1);
        QCOMPARE(vm.items()->at(0).displayImageData, std::optional<QString>(u"/thumbs/img_original.png"_s));
        QVERIFY(!vm.items()->at(0).isThumbnail);
        // A started download would log within 20 ms; no such line may appear.
        QTest::qWait(20); // a download, had one been started, would log within this
        QVERIFY(!log.anyContains(u"正在从服务器下载原图"_s));
    }

    // Only the "all" view inserts a capture, and an id already listed is not added twice.
    void capturedEntries_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::newRow("all: on top") << u"all"_s << u"NEW"_s << QStringList{u"NEW"_s, u"A"_s};
        QTest::newRow("all: already listed") << u"all"_s << u"A"_s << QStringList{u"A"_s};
        QTest::newRow("drafts: not inserted") << u"drafts"_s << u"NEW"_s << QStringList{u"A"_s};
        QTest::newRow("bookmarked: not inserted") << u"bookmarked"_s << u"NEW"_s << QStringList{u"A"_s};
    }

    void capturedEntries()
    {
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(QStringList, expectedIds);
        MainViewModel vm(TestSupport::services());
        selectAndSeed(vm, key, {textEntry(u"A"_s)});
        TestSupport::LogCapture log;
        Q_EMIT Notifications::shared().clipboardChanged(textEntry(id));
        deliver();
        QCOMPARE(idsOf(vm.items()->entries()), expectedIds);
        // Captures are inserted or skipped without any handler log line.
        QCOMPARE(handlerLines(log), QStringList{});
    }

    // The capture is expected in the list exactly as emitted, with its local path and uploading
    // flag.
    void capturedImageIsInsertedAsTheWatcherMadeIt()
    {
        MainViewModel vm(TestSupport::services());
        selectAndSeed(vm, u"all"_s, {});
        ClipboardEntry image;
        image.id = u"LOCAL-1"_s;
        image.contentType = u"image"_s;
        image.isUploading = true;
        image.displayImageData = u"/home/u/.local/share/Zelmio/Images/LOCAL-1.png"_s;
        image.content = QString(200, u'A'); // would pass for Base64 if the state were re-initialised
        Q_EMIT Notifications::shared().clipboardChanged(image);
        deliver();
        QCOMPARE(vm.items()->size(), 1);
        QCOMPARE(vm.items()->at(0).displayImageData, image.displayImageData);
        QVERIFY(vm.items()->at(0).isUploading);
    }

    // An empty serverId means uploadCompleted carries no server entry.
    void uploadOutcomes_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("localId");
        QTest::addColumn<QString>("serverId"); // empty: no "serverEntry"
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<bool>("expectedFailed");
        QTest::addColumn<QStringList>("expectedLines");

        QTest::newRow("completed with serverEntry takes its id")
            << false << u"LOCAL"_s << u"42"_s << u"42"_s << false
            << QStringList{u"⚡️ [MainVM] Upload completed for: LOCAL"_s};
        QTest::newRow("completed without serverEntry keeps the local id")
            << false << u"LOCAL"_s << QString() << u"LOCAL"_s << false
            << QStringList{u"⚡️ [MainVM] Upload completed for: LOCAL"_s};
        // GONE matches no row, so the row keeps the id LOCAL and stays uploading.
        QTest::newRow("completed for a row a reload removed only logs")
            << false << u"GONE"_s << u"42"_s << u"LOCAL"_s << false
            << QStringList{u"⚡️ [MainVM] Upload completed for: GONE"_s};
        QTest::newRow("failed marks the row") << true << u"LOCAL"_s << QString() << u"LOCAL"_s << true
                                              << QStringList{u"⚡️ [MainVM] Upload failed for: LOCAL"_s};
        QTest::newRow("failed for an unknown id only logs") << true << u"GONE"_s << QString() << u"LOCAL"_s
                                                            << false
                                                            << QStringList{u"⚡️ [MainVM] Upload failed for: GONE"_s};
        // An empty local id is dropped without even a log line.
        QTest::newRow("completed without a local id is dropped")
            << false << QString() << u"42"_s << u"LOCAL"_s << false << QStringList{};
    }

    void uploadOutcomes()
    {
        QFETCH(bool, failed);
        QFETCH(QString, localId);
        QFETCH(QString, serverId);
        QFETCH(QString, expectedId);
        QFETCH(bool, expectedFailed);
        QFETCH(QStringList, expectedLines);

        // The captured row is bookmarked and shows a local file, and both must survive every
        // outcome.
        MainViewModel vm(TestSupport::services());
        ClipboardEntry captured;
        captured.id = u"LOCAL"_s;
        captured.contentType = u"image"_s;
        captured.isUploading = true;
        captured.isBookmarked = true;
        captured.displayImageData = u"/local/LOCAL.png"_s;
        selectAndSeed(vm, u"all"_s, {captured, textEntry(u"B"_s)});

        std::optional<ClipboardEntry> serverEntry;
        if (!serverId.isEmpty()) {
            serverEntry = textEntry(serverId, u"server text"_s);
            serverEntry->contentType = u"image"_s;
            serverEntry->displayImageData = u"/files/42.png"_s;
        }
        TestSupport::LogCapture log;
        if (failed)
            Q_EMIT Notifications::shared().uploadFailed(localId);
        else
            Q_EMIT Notifications::shared().uploadCompleted(localId, serverEntry);
        deliver();

        QCOMPARE(handlerLines(log), expectedLines);
        const ClipboardEntry &row = vm.items()->at(0);
        QCOMPARE(row.id, expectedId);
        QCOMPARE(row.uploadFailed, expectedFailed);
        // Uploading ends only when the notification names the row's own id, whether the upload
        // completed or failed.
        QCOMPARE(row.isUploading, localId != u"LOCAL"_s);
        QCOMPARE(row.displayImageData, captured.displayImageData); // the local image stays
        QVERIFY(row.isBookmarked);
        QCOMPARE(vm.items()->at(1).id, u"B"_s);
    }

    void connectionStatusFollowsTheSocketOnALaterTurn()
    {
        MainViewModel vm(TestSupport::services());
        // Starts as "Connecting..." in yellow before any socket signal arrives.
        QCOMPARE(vm.wsStatus(), u"Connecting..."_s);
        QCOMPARE(vm.wsStatusColor(), MainViewModel::kStatusYellow);

        Q_EMIT TestSupport::services().webSocket().connected();
        // Unchanged right after the emit, because the status is applied on a later turn.
        QCOMPARE(vm.wsStatus(), u"Connecting..."_s);
        QTRY_COMPARE(vm.wsStatus(), u"Connected"_s);
        QCOMPARE(vm.wsStatusColor(), MainViewModel::kStatusGreen);

        QSignalSpy statusChanged(&vm, &MainViewModel::wsStatusChanged);
        Q_EMIT TestSupport::services().webSocket().disconnected();
        QTRY_COMPARE(vm.wsStatus(), u"Disconnected"_s);
        QCOMPARE(vm.wsStatusColor(), MainViewModel::kStatusRed);
        // A disconnect changes the status exactly once.
        QCOMPARE(statusChanged.count(), 1);
    }

    // A view model destroyed before the status reaches it is never touched; one that lives on
    // keeps following the socket whatever other view models come and go.
    void everyLivingViewModelFollowsTheSocket()
    {
        // first is destroyed while the connected status is still queued, and third lives and dies
        // between two signals. second must follow both changes.
        auto first = std::make_unique<MainViewModel>(TestSupport::services());
        MainViewModel second(TestSupport::services());
        Q_EMIT TestSupport::services().webSocket().connected();
        first.reset(); // gone before the queued turn
        QTRY_COMPARE(second.wsStatus(), u"Connected"_s);

        {
            MainViewModel third(TestSupport::services());
        }
        Q_EMIT TestSupport::services().webSocket().disconnected();
        QTRY_COMPARE(second.wsStatus(), u"Disconnected"_s);
    }

    // Both notifications are queued, then the view model is destroyed before the turn that would
    // deliver them, so no handler may log.
    void notificationsAfterDestructionAreDropped()
    {
        auto vm = std::make_unique<MainViewModel>(TestSupport::services());
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::newItem(textEntry(u"N"_s)));
        Q_EMIT Notifications::shared().uploadFailed(u"X"_s);
        vm.reset();
        TestSupport::LogCapture log;
        deliver();
        QCOMPARE(handlerLines(log), QStringList{});
    }
};

// Runs the suite without the fake clipboard part used by the copy tests.
ZELMIO_TEST_MAIN(MainViewModelEventsTest)
#include "tst_mainviewmodel_events.moc"
