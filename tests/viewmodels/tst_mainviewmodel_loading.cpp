/*
 * Tests how MainViewModel loads its page of clipboard entries and categories from a dev service
 * fixture. It covers entry order, superseded and cancelled loads, failure messages and the
 * fallback to the local cache, when the cache file may be written or must be gone, reloads on sync
 * events, and the download and caching of full-size images. Before each test, init() resets the
 * fixture, restores default time-outs and points the config at the fixture's service, and each
 * test then builds a fresh view model over the shared TestSupport::services(). RawHttpServer takes
 * the service's place for replies the fixture cannot give. Tests drive the asynchronous loads with
 * await, waitForLoad and processEvents, and check log lines through LogCapture.
 */
#include "support/ServiceFixture.h"

#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "services/APIError.h"
#include "services/AuthService.h"
#include "services/HttpClient.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::idsOf;
using TestSupport::waitForLoad;

namespace {

// A loopback server that answers every request with one fixed raw reply, or never answers:
// for the replies the dev service never gives (bodies that do not decode, silence).
class RawHttpServer final : public QObject
{
public:
    // Calling listen without a port lets the OS pick a free localhost port, which baseUrl reads
    // back. Each accepted socket is parented to this object, so every connection lives until the
    // server is destroyed. On readyRead the request is drained and the fixed reply written. With
    // an empty reply nothing is ever written, so the client waits until its time-out.
    explicit RawHttpServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // A single newConnection signal can stand for several queued connections, so the loop
            // drains them all.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                // Using the socket as the context object disconnects this handler when the socket
                // is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_reply.isEmpty())
                        socket->write(m_reply);
                });
            }
        });
    }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

// Builds a complete HTTP/1.1 response by hand. The status line carries a placeholder reason
// phrase, Content-Length is the exact body size, and Connection: close stops the client from
// reusing the socket. For example, rawReply(503, "{}") gives "HTTP/1.1 503 X" and a Content-Length
// of 2.
QByteArray rawReply(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Builds a text entry that is written straight into the local cache and never into the service.
// The ids C1 and C2 therefore mark rows that can only have come from the cache. A fixed createdAt
// keeps these entries the same on every run.
ClipboardEntry cachedEntry(const QString &id)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = u"text"_s;
    entry.content = u"cached "_s + id;
    entry.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    return entry;
}

} // namespace

class MainViewModelLoadingTest : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole test case and reset before each test. It is held by unique_ptr so
    // that cleanupTestCase can destroy it before the test run ends.
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<TestSupport::ServiceFixture>(); }
    void init()
    {
        m_fixture->reset();
        // This undoes what badRepliesTakeTheFailurePath changes: the 300 ms time-outs go back to
        // the defaults and the API base URL goes back to the fixture, so no test depends on the
        // order in which tests run.
        TestSupport::services().http().setTimeouts({});
        TestSupport::services().config().setApiBaseUrl(m_fixture->service().apiBaseUrl());
    }
    void cleanupTestCase() { m_fixture.reset(); }

    // Entries come newest first: "newer" was added second, so it leads the list. isLoadingChanged
    // fires exactly twice, categories start unselected and no drafts exist.
    void loadShowsThePageAndCategories()
    {
        const ClipboardEntry older = m_fixture->addText(u"older"_s);
        const ClipboardEntry newer = m_fixture->addText(u"newer"_s, true);
        m_fixture->addCategory(u"Work"_s);
        MainViewModel vm(TestSupport::services());
        QSignalSpy loading(&vm, &MainViewModel::isLoadingChanged);
        TestSupport::await(vm.loadData());
        QCOMPARE(idsOf(vm.items()->entries()), (QStringList{newer.id, older.id}));
        QCOMPARE(loading.count(), 2); // on, then off
        QVERIFY(!vm.isLoading());
        QCOMPARE(vm.categories().size(), 1);
        QCOMPARE(vm.categories().at(0).name, u"Work"_s);
        QVERIFY(!vm.categories().at(0).isSelected);
        QCOMPARE(vm.draftCount(), 0);
        // The items list is the first request the load sends, ahead of the categories request.
        QCOMPARE(m_fixture->requestLines().first(), u"GET /clipboard/items"_s);
    }

    // "Important" chosen while the first load of "all" still waits: the list empties at once and
    // only the bookmarked entries appear; the late "all" reply is dropped.
    void supersededLoadIsDropped()
    {
        const ClipboardEntry plain = m_fixture->addText(u"plain"_s);
        const ClipboardEntry marked = m_fixture->addText(u"marked"_s, true);
        MainViewModel vm(TestSupport::services());
        TestSupport::LogCapture log;

        // The task is started but not awaited. It suspends at its network request, so isLoading is
        // already true on the next line.
        QCoro::Task<void> first = vm.loadData();
        QVERIFY(vm.isLoading());
        // Selecting a category empties the list at once and starts a load of its own while the
        // first load is still pending.
        vm.selectCategory(u"bookmarked"_s);
        QVERIFY(vm.items()->isEmpty());
        QCOMPARE(vm.loadingText(), u"Loading..."_s);

        // Awaiting the first task lets the stale "all" reply arrive and be dropped; waitForLoad
        // then waits for the bookmarked load.
        TestSupport::await(std::move(first));
        waitForLoad(vm);
        QVERIFY(log.contains(u"[MainVM] Category 已改变，丢弃结果: 请求时=all, 当前=bookmarked"_s));
        QCOMPARE(idsOf(vm.filteredItems()), QStringList{marked.id});
        QCOMPARE(idsOf(vm.items()->entries()), QStringList{marked.id});
        QVERIFY(!vm.isLoading());
        // "plain" exists only so that an "all" reply would differ from the bookmarked result,
        // which proves the stale reply was not shown.
        Q_UNUSED(plain);
    }

    void quickSelectionsNeverStickOnLoading_data()
    {
        QTest::addColumn<bool>("sameTurn");
        QTest::newRow("two selections in one turn") << true;
        QTest::newRow("second while the first waits") << false;
    }

    // With sameTurn, both selections happen before the event loop runs, so the first load is
    // cancelled before it sends anything and only one list request reaches the server. Otherwise
    // the first request is already out and is cancelled in flight, so two requests arrive. Either
    // way exactly one cancellation is logged and loading ends.
    void quickSelectionsNeverStickOnLoading()
    {
        QFETCH(bool, sameTurn);
        const ClipboardEntry plain = m_fixture->addText(u"plain"_s);
        const ClipboardEntry marked = m_fixture->addText(u"marked"_s, true);
        MainViewModel vm(TestSupport::services());
        TestSupport::LogCapture log;

        vm.selectCategory(u"bookmarked"_s);
        if (!sameTurn) {
            QCoreApplication::processEvents(); // the first selection's request goes out
            QVERIFY(vm.isLoading());
        }
        vm.selectCategory(u"all"_s);
        waitForLoad(vm);
        // QTRY is used because the cancellation may be logged after the surviving load has
        // finished.
        QTRY_COMPARE(log.lines().count(u"[MainVM] 请求被取消"_s), 1);

        QVERIFY(!vm.isLoading());
        QCOMPARE(idsOf(vm.items()->entries()), (QStringList{marked.id, plain.id}));
        // A load cancelled before it began sends nothing.
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items"_s), sameTurn ? 1 : 2);
    }

    void failedLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::newRow("all, cache shown") << u"all"_s << true << QStringList{u"C1"_s, u"C2"_s};
        QTest::newRow("all, no cache") << u"all"_s << false << QStringList{};
        QTest::newRow("bookmarked never reads the cache") << u"bookmarked"_s << true << QStringList{};
        QTest::newRow("a category never reads the cache") << u"Work"_s << true << QStringList{};
    }

    // The cache is filled before the view model is built. The forced 500 applies to a single list
    // request, so the refresh at the end succeeds. Only the "all" key falls back to cached
    // entries; "bookmarked" and a category name show an empty list even when a cache exists.
    void failedLoad()
    {
        QFETCH(QString, key);
        QFETCH(bool, withCache);
        QFETCH(QStringList, expectedIds);
        if (withCache)
            TestSupport::services().localCache().saveItems({cachedEntry(u"C1"_s), cachedEntry(u"C2"_s)});
        MainViewModel vm(TestSupport::services());
        vm.selectCategory(key);
        // The forced status is set before the event loop runs, so the server applies it to the
        // list request that this selection's load sends.
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        // Capture starts after the selection but before any event is processed, so the failure's
        // log line is still recorded.
        TestSupport::LogCapture log;
        waitForLoad(vm);

        // The log line carries the error's own description, while the user sees a separate
        // sentence, checked below.
        const QString description = APIError::unknown(500).description();
        QVERIFY(log.contains(u"Failed to load items: "_s + description));
        QCOMPARE(idsOf(vm.items()->entries()), expectedIds);
        QCOMPARE(vm.isShowingCachedData(), !expectedIds.isEmpty());
        // The log names the case; the user reads what happened.
        QCOMPARE(vm.networkErrorMessage(), u"The Zelmio service has a problem right now. Try again later."_s);
        QVERIFY(vm.showNetworkErrorAlert());
        QVERIFY(!vm.isLoading());

        // The alert resets the flag; the next good load clears the message and the banner.
        vm.setShowNetworkErrorAlert(false);
        // No status is forced this time, so the refresh succeeds against the fixture.
        TestSupport::await(vm.refresh());
        QVERIFY(!vm.isShowingCachedData());
        QVERIFY(vm.networkErrorMessage().isEmpty());
        QVERIFY(!vm.showNetworkErrorAlert());
    }

    // Replies the load's failure path must absorb: a body that does not decode, an unexpected
    // status, silence until the time-out, no server at all. Each tells the user, in a sentence,
    // what happened.
    void badRepliesTakeTheFailurePath_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        const QString unreadable = u"The Zelmio service sent an answer that cannot be read. Try again later."_s;
        QTest::newRow("200 that is not JSON") << rawReply(200, "<html>oops") << false << unreadable;
        QTest::newRow("200 with an item missing its id")
            << rawReply(200, R"({"items":[{"content_type":"text"}]})") << false << unreadable;
        QTest::newRow("401, the session is gone")
            << rawReply(401, R"({"detail":"Not authenticated"})") << false
            << u"The session has expired. Sign in again."_s;
        QTest::newRow("503") << rawReply(503, "{}") << false
                             << u"The Zelmio service has a problem right now. Try again later."_s;
        QTest::newRow("unexpected status 418")
            << rawReply(418, "{}") << false
            << u"The Zelmio service gave an unexpected answer (status 418). Try again later."_s;
        QTest::newRow("no answer until the time-out")
            << QByteArray() << false << u"The Zelmio service took too long to answer. Try again."_s;
        QTest::newRow("connection refused")
            << QByteArray() << true
            << u"The Zelmio service cannot be reached. Check the network connection and try again."_s;
    }

    // The cache holds C1 in every row, so each failure must show C1 under the cache banner
    // together with the row's message. For the refused row, the URL is read while the server still
    // listens, and then the server is destroyed, so the port refuses connections. Both time-outs
    // are cut to 300 ms so the silent row ends quickly.
    void badRepliesTakeTheFailurePath()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        TestSupport::services().localCache().saveItems({cachedEntry(u"C1"_s)});
        // Held by unique_ptr so the refused row can destroy it before the view model connects.
        auto raw = std::make_unique<RawHttpServer>(reply);
        QString base = raw->baseUrl();
        if (refused)
            raw.reset(); // its port is closed now
        TestSupport::services().config().setApiBaseUrl(base);
        TestSupport::services().http().setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});

        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());
        QCOMPARE(idsOf(vm.items()->entries()), QStringList{u"C1"_s});
        QVERIFY(vm.isShowingCachedData());
        QVERIFY(vm.showNetworkErrorAlert());
        QCOMPARE(vm.networkErrorMessage(), message);
        QVERIFY(!vm.isLoading());
        QCOMPARE(QFile::exists(TestSupport::services().localCache().filePath()), true); // the cache is kept
    }

    // Only loads of "all" write the cache. The write runs off the main thread, so after the
    // bookmarked load the test waits 50 ms before checking that no file exists. After the "all"
    // load it polls until the file holds both entries, newest first.
    void cacheIsWrittenOnlyForAll()
    {
        const ClipboardEntry marked = m_fixture->addText(u"marked"_s, true);
        const ClipboardEntry plain = m_fixture->addText(u"plain"_s);
        MainViewModel vm(TestSupport::services());
        vm.selectCategory(u"bookmarked"_s);
        waitForLoad(vm);
        QTest::qWait(50); // the cache writer runs beside the main thread: a write would land within this
        QVERIFY(!QFile::exists(TestSupport::services().localCache().filePath()));

        vm.selectCategory(u"all"_s);
        waitForLoad(vm);
        QTRY_COMPARE(idsOf(TestSupport::services().localCache().loadItems()), (QStringList{plain.id, marked.id}));
    }

    // Sign-out forgets the token and deletes the cache while a load is pending or its cache
    // write is still queued: the next account never finds this account's page.
    void noCacheSurvivesSignOut_data()
    {
        QTest::addColumn<bool>("replyAfterSignOut");
        QTest::newRow("reply after sign-out") << true;
        QTest::newRow("write queued at sign-out") << false;
    }

    // In one row, sign-out happens while the list request is still pending. In the other, the test
    // waits until the page is shown, so its cache write has been queued, and then signs out. The
    // test removes the file again after sign-out, so any file found at the end must have been
    // written afterwards. The view model is destroyed before the final wait, so a write it had
    // queued still gets its chance to appear.
    void noCacheSurvivesSignOut()
    {
        QFETCH(bool, replyAfterSignOut);
        m_fixture->addText(u"private"_s);
        // Held by unique_ptr so it can be destroyed before the final check.
        auto vm = std::make_unique<MainViewModel>(TestSupport::services());
        QCoro::Task<void> loading = vm->loadData();
        if (!replyAfterSignOut)
            QTRY_VERIFY(!vm->isLoading()); // the page is shown, its write queued
        m_fixture->signOut();
        QFile::remove(TestSupport::services().localCache().filePath());
        TestSupport::await(std::move(loading));
        vm.reset();
        QTest::qWait(50); // a queued cache write would land within this
        QVERIFY(!QFile::exists(TestSupport::services().localCache().filePath()));
    }

    // A category is selected by name, and it is marked selected, the list emptied and the scroll
    // trigger replaced with a new QUuid before the reload runs. The categories list keeps the
    // order in which the fixture created them, so "Work Notes" is at row 0 and "Home" at row 1.
    // After the reload, only the entry added to that category is shown.
    void selectingACategoryShowsItsEntries()
    {
        const ClipboardEntry work = m_fixture->addText(u"for work"_s);
        m_fixture->addText(u"other"_s);
        const QString workId = m_fixture->addCategory(u"Work Notes"_s);
        m_fixture->addCategory(u"Home"_s);
        QVERIFY(m_fixture->routes().addToCategory(work.id, workId));
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());

        QSignalSpy scrolled(&vm, &MainViewModel::scrollToTopTriggerChanged);
        const QUuid before = vm.scrollToTopTrigger();
        vm.selectCategory(u"Work Notes"_s);
        QVERIFY(vm.items()->isEmpty());
        QCOMPARE(scrolled.count(), 1);
        QVERIFY(vm.scrollToTopTrigger() != before);
        QCOMPARE(vm.categories().at(0).isSelected, true); // marked at once, before the reload
        waitForLoad(vm);
        QCOMPARE(idsOf(vm.items()->entries()), QStringList{work.id});
        QCOMPARE(vm.categories().at(0).name, u"Work Notes"_s);
        QVERIFY(vm.categories().at(0).isSelected);
        QVERIFY(!vm.categories().at(1).isSelected);
        // Selecting a category only reads from the service: the last request it sends is a GET.
        QCOMPARE(m_fixture->routes().lastRequest().method, QByteArray("GET"));
    }

    // "second" is added after the first load, so it can only appear through the refresh. The
    // refresh empties both the items and the categories at once and reloads both, which makes two
    // categories requests in total.
    void refreshEmptiesAndReloadsEverything()
    {
        const ClipboardEntry first = m_fixture->addText(u"first"_s);
        m_fixture->addCategory(u"Work"_s);
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());
        const ClipboardEntry second = m_fixture->addText(u"second"_s);

        QSignalSpy scrolled(&vm, &MainViewModel::scrollToTopTriggerChanged);
        QCoro::Task<void> refreshing = vm.refresh();
        QVERIFY(vm.items()->isEmpty());
        QVERIFY(vm.categories().isEmpty());
        QVERIFY(vm.isLoading());
        QCOMPARE(scrolled.count(), 1);
        TestSupport::await(std::move(refreshing));
        QCOMPARE(idsOf(vm.items()->entries()), (QStringList{second.id, first.id}));
        QCOMPARE(vm.categories().size(), 1);
        QCOMPARE(m_fixture->countRequests("GET", u"/categories"_s), 2);
    }

    // The sync event arrives through the shared Notifications hub. Two turns of the event loop are
    // processed before the view model is expected to be loading. The reload keeps the bookmarked
    // key and picks up the entry added after the first load.
    void syncEventReloadsTheCurrentKey()
    {
        const ClipboardEntry marked = m_fixture->addText(u"marked"_s, true);
        MainViewModel vm(TestSupport::services());
        vm.selectCategory(u"bookmarked"_s);
        waitForLoad(vm);
        const ClipboardEntry later = m_fixture->addText(u"later"_s, true);

        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::sync());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(vm.isLoading());
        QVERIFY(vm.items()->isEmpty());
        waitForLoad(vm);
        QCOMPARE(idsOf(vm.items()->entries()), (QStringList{later.id, marked.id}));
        QCOMPARE(vm.selectedCategory(), u"bookmarked"_s);
    }

    // A sync load is scheduled and then a selection is made. The selection's bookmarked result
    // must be the one that stays, even if the sync's load finishes later.
    void syncAndSelectionTogether()
    {
        const ClipboardEntry marked = m_fixture->addText(u"marked"_s, true);
        const ClipboardEntry plain = m_fixture->addText(u"plain"_s);
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::sync());
        QCoreApplication::processEvents(); // the sync's load is scheduled
        vm.selectCategory(u"bookmarked"_s);
        waitForLoad(vm);
        QTest::qWait(50); // the sync's load, ending late, would overwrite the selection within this
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(idsOf(vm.items()->entries()), QStringList{marked.id});
        Q_UNUSED(plain);
    }

    // Full-size images of a page.
    void cachedOriginalIsUsedWithoutWaitOrRequest()
    {
        // The service holds a green image while the cache holds a yellow one. A yellow result can
        // therefore only have come from the cache.
        const ClipboardEntry image = m_fixture->addImage(Qt::green);
        const QByteArray original = TestSupport::ServiceFixture::pngBytes(Qt::yellow);
        QVERIFY(TestSupport::services().imageCache().saveOriginalImage(image.id, QString::fromLatin1(original.toBase64())));
        MainViewModel vm(TestSupport::services());
        int waits = 0;
        // The hook sets the delay before a download starts. Counting its calls shows whether the
        // download path was entered at all, and zero calls means it was not.
        vm.setOriginalDownloadWait([&waits] { ++waits; return std::chrono::milliseconds(0); });
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(!vm.items()->at(0).isThumbnail);
        QCOMPARE(vm.items()->at(0).displayImageData, std::optional<QString>(QString::fromLatin1(original.toBase64())));
        QVERIFY(log.contains(u"[MainVM] 使用本地缓存原图: "_s + image.id));
        QCOMPARE(waits, 0);
        // The prefix ends in a slash, so only per-item requests are counted, not the list request.
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s), 0);
    }

    void originalIsDownloadedAndCached()
    {
        const ClipboardEntry image = m_fixture->addImage(Qt::blue);
        const ClipboardEntry text = m_fixture->addText(u"a text"_s);
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        const int row = vm.items()->rowOf(image.id);
        // Before the download finishes, the row shows the thumbnail's URL rather than image data.
        QCOMPARE(vm.items()->at(row).displayImageData.value_or(QString()).endsWith(u"/thumbnail.png"_s), true);
        QTRY_VERIFY(!vm.items()->at(row).isThumbnail);
        const QString expected = QString::fromLatin1(TestSupport::ServiceFixture::pngBytes(Qt::blue).toBase64());
        QCOMPARE(vm.items()->at(row).displayImageData, std::optional<QString>(expected));
        QVERIFY(!vm.items()->at(row).isDownloadingOriginal);
        QVERIFY(TestSupport::services().imageCache().getCachedOriginalImagePath(image.id));
        QVERIFY(log.contains(u"[MainVM] 正在从服务器下载原图: "_s + image.id));
        QVERIFY(log.contains(u"[MainVM] 原图下载并缓存成功: "_s + image.id));
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s), 1); // only the image's
        Q_UNUSED(text);
    }

    // An image whose original the service no longer has shows its thumbnail and asks for nothing.
    void aFirstPageImageWithoutItsOriginalStartsNoDownload()
    {
        // deleteOriginal removes the original from the service, so the list reports it gone and
        // the view model never asks for it. The download for "kept" completing shows that
        // downloads did run for this page.
        const ClipboardEntry gone = m_fixture->addImage(Qt::darkBlue);
        const ClipboardEntry kept = m_fixture->addImage(Qt::darkGreen);
        QVERIFY(m_fixture->routes().deleteOriginal(gone.id));
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        TestSupport::await(vm.loadData());
        QCOMPARE(vm.items()->size(), 2);
        QTRY_VERIFY(!vm.items()->at(vm.items()->rowOf(kept.id)).isThumbnail); // the other one's download ends
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s + kept.id), 1);
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s + gone.id), 0);
        const ClipboardEntry &row = vm.items()->at(vm.items()->rowOf(gone.id));
        QVERIFY(row.isThumbnail);
        QVERIFY(!row.isDownloadingOriginal);
    }

    // The 100 ms wait keeps the download pending long enough to delete the row through a live
    // deleteItem event. The download still completes and caches the file, but with no row left
    // there is no dataChanged signal and no success log line.
    void rowGoneDuringTheWaitIsStillCached()
    {
        const ClipboardEntry image = m_fixture->addImage(Qt::cyan);
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(100); });
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(vm.items()->at(0).isDownloadingOriginal);
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::deleteItem(image.id));
        QCoreApplication::processEvents();
        QVERIFY(vm.items()->isEmpty());

        // The spy is created after the deletion, so the row's removal is not counted.
        QSignalSpy changed(vm.items(), &QAbstractItemModel::dataChanged);
        QTRY_VERIFY(TestSupport::services().imageCache().getCachedOriginalImagePath(image.id));
        QTest::qWait(20); // a change to a row would be announced within this
        QCOMPARE(changed.count(), 0);
        QVERIFY(!log.anyContains(u"原图下载并缓存成功"_s));
    }

    // A cached file that is no picture within the bound is deleted and fetched again, never
    // shown as a picture that cannot load.
    void badCachedOriginalIsFetchedAgain_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty with a size: a sparse file of that size
        QTest::addColumn<qint64>("size");
        const QByteArray png = TestSupport::ServiceFixture::pngBytes(Qt::red, {64, 64});
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("garbage") << QByteArray("not a picture at all") << qint64(0);
        QTest::newRow("cut short") << png.left(png.size() / 2) << qint64(0);
        // One byte over the limit. resize makes this a sparse file, so no real data of that size
        // is written.
        QTest::newRow("over the bound") << QByteArray() << ImageCacheService::kMaxOriginalBytes + 1;
    }

    // The service holds a dark blue image. The cache file at the service's own path is overwritten
    // with bad content, so the read fails and is logged, the cached file is never used, exactly
    // one download runs, and the file ends up holding the service's bytes.
    void badCachedOriginalIsFetchedAgain()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        const ClipboardEntry image = m_fixture->addImage(Qt::darkBlue);
        // A small payload saved only to create the cache file and learn its path, which is then
        // overwritten.
        const auto path = TestSupport::services().imageCache().saveOriginalImage(image.id, u"AAAA"_s);
        QVERIFY(path);
        {
            QFile file(*path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), content.size());
            if (size > 0)
                QVERIFY(file.resize(size));
        }

        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        const QString expected = QString::fromLatin1(TestSupport::ServiceFixture::pngBytes(Qt::darkBlue).toBase64());
        QTRY_COMPARE(vm.items()->at(0).displayImageData, std::optional<QString>(expected));
        QVERIFY(!vm.items()->at(0).isThumbnail);
        QVERIFY(log.anyContains(u"⚡️ [ImageCache] Failed to read cache: "_s));
        QVERIFY(!log.anyContains(u"使用本地缓存原图"_s));
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s + image.id), 1);
        // The file now holds what the service sent.
        QTRY_COMPARE(QFileInfo(*path).size(), TestSupport::ServiceFixture::pngBytes(Qt::darkBlue).size());
    }

    // A cache file that cannot be read is logged and the image is downloaded instead.
    void unreadableCachedOriginalFallsBackToDownloading()
    {
        // A valid original is saved to learn its path, then replaced by a link to a file that
        // cannot be opened for reading. The probe fails the test if the file can be read in this
        // environment. The cache read fails and is logged, and the forced 500 makes the download
        // fail too. The final remove deletes only the link.
        const ClipboardEntry image = m_fixture->addImage(Qt::darkGreen);
        const auto saved = TestSupport::services().imageCache().saveOriginalImage(
            image.id, QString::fromLatin1(TestSupport::ServiceFixture::pngBytes(Qt::yellow).toBase64()));
        QVERIFY(saved);
        QVERIFY(QFile::remove(*saved));
        // A file nobody may read, whoever runs the test (root included): write-only to all.
        QVERIFY(QFile::link(QStringLiteral("/proc/sys/vm/drop_caches"), *saved));
        QFile probe(*saved);
        QVERIFY2(!probe.open(QIODevice::ReadOnly), "the stand-in file is readable here");
        // The download fails, so nothing is ever written through the stand-in.
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::OriginalImage, 500);

        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(log.anyContains(u"[MainVM] 原图下载失败: "_s));
        QVERIFY(log.anyContains(u"⚡️ [ImageCache] Failed to read cache: "_s));
        QVERIFY(!log.anyContains(u"使用本地缓存原图"_s));
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s + image.id), 1);
        QVERIFY(QFile::remove(*saved));
    }

    // A reload while the first full-size download waits starts no second one for the entry.
    void atMostOneFullSizeDownloadPerEntry()
    {
        // The 200 ms wait keeps the first download pending while a second load replaces the rows.
        // The second load must start no new download for the same id, so the service sees exactly
        // one image request. processEvents before counting lets any further request reach the
        // server first.
        const ClipboardEntry image = m_fixture->addImage(Qt::darkBlue);
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(200); });
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(vm.items()->at(0).isDownloadingOriginal);
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(!vm.items()->at(0).isThumbnail);
        QTRY_VERIFY(!vm.items()->at(0).isDownloadingOriginal);
        QCoreApplication::processEvents();
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s + image.id), 1);
    }

    // The view model made while the live socket is already open shows it as connected at once.
    void alreadyConnectedSocketShowsConnectedAtOnce()
    {
        // The socket connects with the fixture's token before the view model exists, so the view
        // model has to read the current state at construction rather than wait for a signal. The
        // socket is disconnected at the end so later tests start without a connection.
        TestSupport::services().config().setWsBaseUrl(m_fixture->service().wsBaseUrl());
        WebSocketService &socket = TestSupport::services().webSocket();
        socket.connect(TestSupport::services().auth().getToken().value_or(QString()), u"linux-test"_s);
        QTRY_VERIFY(socket.isConnected());
        MainViewModel vm(TestSupport::services());
        QCOMPARE(vm.wsStatus(), u"Connected"_s);
        QCOMPARE(vm.wsStatusColor(), MainViewModel::kStatusGreen);
        socket.disconnect();
    }

    // The forced 500 hits the image download. Afterwards the row keeps its thumbnail and its
    // downloading flag is cleared.
    void failedDownloadKeepsTheThumbnail()
    {
        m_fixture->addImage(Qt::magenta);
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::OriginalImage, 500);
        TestSupport::LogCapture log;
        TestSupport::await(vm.loadData());
        QTRY_VERIFY(log.contains(u"[MainVM] 原图下载失败: "_s + APIError::unknown(500).description()));
        QVERIFY(!vm.items()->at(0).isDownloadingOriginal);
        QVERIFY(vm.items()->at(0).isThumbnail);
    }

    void liveImageWithoutOriginalStartsNoDownload_data()
    {
        QTest::addColumn<bool>("originalDeleted");
        QTest::addColumn<int>("expectedRequests");
        QTest::newRow("original deleted") << true << 0;
        QTest::newRow("thumbnail") << false << 1;
    }

    // The first load is forced to fail with 503, so the only way this image's download can start
    // is the live newItem event. clearRequests discards the requests made before the event. With
    // originalDeleted set, no download request may follow; otherwise exactly one does.
    void liveImageWithoutOriginalStartsNoDownload()
    {
        QFETCH(bool, originalDeleted);
        QFETCH(int, expectedRequests);
        const ClipboardEntry stored = m_fixture->addImage(Qt::darkRed);
        MainViewModel vm(TestSupport::services());
        vm.setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
        vm.selectCategory(u"all"_s);
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 503);
        waitForLoad(vm);
        m_fixture->routes().clearRequests();

        ClipboardEntry live = stored;
        live.originalDeleted = originalDeleted;
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::newItem(live));
        QCoreApplication::processEvents();
        QCOMPARE(vm.items()->size(), 1);
        QTest::qWait(50); // where none is expected, a download would send its request within this
        QTRY_COMPARE(m_fixture->countRequests("GET", u"/clipboard/items/"_s), expectedRequests);
    }
};

// The moc include that follows is needed because this Q_OBJECT class is defined in the .cpp file.
ZELMIO_TEST_MAIN_WITH(MainViewModelLoadingTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_mainviewmodel_loading.moc"
