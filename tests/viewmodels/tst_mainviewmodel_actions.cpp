/*
 * Tests MainViewModel's user actions against a shared service fixture that records each request
 * and can make the next call to one route fail with a chosen status. The actions covered are
 * deleting, bookmarking, editing content, retrying failed uploads, categories, the drafts view and
 * destruction while work is pending. Each test builds a view model whose list is already loaded,
 * with the load's requests cleared. It then starts an action's QCoro task and checks the list
 * before awaiting it, to see the change shown at once. After the await it compares the recorded
 * requests, the log lines, the saved drafts and the final rows.
 */
#include "support/ServiceFixture.h"

#include "core/Notifications.h"
#include "services/APIError.h"
#include "services/DraftManager.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::idsOf;
using TestSupport::waitForLoad;

namespace {

// Builds a text entry that exists only locally, with a fixed timestamp so the test never depends
// on the clock; passing true for failed marks it as a failed upload, which is how the tests make
// drafts.
ClipboardEntry localText(const QString &id, const QString &content, bool failed)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = u"text"_s;
    entry.content = content;
    entry.createdAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    entry.uploadFailed = failed;
    return entry;
}

// Puts a captured entry at the top of the list the way the watcher's notification does.
void capture(const ClipboardEntry &entry)
{
    Q_EMIT Notifications::shared().clipboardChanged(entry);
    // Lets any queued handler of the notification run before the caller inspects the list.
    QCoreApplication::processEvents();
}

// The view model's own lines; the first-page cache reports its writes from its worker thread.
QStringList viewModelLines(const TestSupport::LogCapture &log)
{
    QStringList lines = log.lines();
    // Exact comparisons of the whole line list would otherwise depend on when that thread happens
    // to write.
    lines.removeIf([](const QString &line) { return line.contains(u"[LocalCache]"_s); });
    return lines;
}

} // namespace

class MainViewModelActionsTest : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole class and reset before every test function and every data row.
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

    // A view model showing "all" with the service's items loaded.
    std::unique_ptr<MainViewModel> loadedViewModel()
    {
        auto vm = std::make_unique<MainViewModel>(TestSupport::services());
        // Checks every change the actions report against the rows, for as long as the model lives.
        new QAbstractItemModelTester(vm->items(), QAbstractItemModelTester::FailureReportingMode::QtTest, vm->items());
        TestSupport::await(vm->loadData());
        // Drops the load's requests, so requestLines and countRequests see only what the action
        // under test sends.
        m_fixture->routes().clearRequests();
        return vm;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<TestSupport::ServiceFixture>(); }
    // Clears items, drafts, forced statuses and recorded requests, so nothing carries over from
    // the previous row.
    void init() { m_fixture->reset(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void deletingADraftSendsNoRequest()
    {
        // Both drafts are saved before the view model exists, so loadData picks them up and
        // draftCount starts at 2.
        const ClipboardEntry draft = localText(u"LOCAL-1"_s, u"never sent"_s, true);
        TestSupport::services().drafts().saveDraft(draft);
        TestSupport::services().drafts().saveDraft(localText(u"LOCAL-2"_s, u"other"_s, true));
        auto vm = loadedViewModel();
        QCOMPARE(vm->draftCount(), 2);
        capture(draft);

        // The task is kept rather than awaited so the checks below see what changed synchronously,
        // before any reply.
        QCoro::Task<void> deleting = vm->deleteItem(draft);
        QCOMPARE(vm->draftCount(), 1); // at once, before any wait
        QVERIFY(vm->items()->isEmpty());
        TestSupport::await(std::move(deleting));
        // The draft's local id was never on the service, so deleting it must not produce a DELETE.
        QCOMPARE(m_fixture->requestLines(), QStringList{});
    }

    void deletingFromTheService_data()
    {
        QTest::addColumn<int>("forcedStatus"); // 0: none
        QTest::addColumn<bool>("removed");
        QTest::newRow("accepted") << 0 << true;
        QTest::newRow("refused") << 500 << false;
    }

    void deletingFromTheService()
    {
        QFETCH(int, forcedStatus);
        QFETCH(bool, removed);
        const ClipboardEntry item = m_fixture->addText(u"doomed"_s);
        auto vm = loadedViewModel();
        if (forcedStatus)
            m_fixture->routes().forceNextStatus(DevItemRoutes::Route::DeleteItem, forcedStatus);
        TestSupport::LogCapture log;
        TestSupport::await(vm->deleteItem(item));
        QCOMPARE(vm->items()->isEmpty(), removed);
        QCOMPARE(m_fixture->requestLines(), QStringList{u"DELETE /clipboard/items/"_s + item.id});
        if (!removed)
            QVERIFY(log.contains(u"Failed to delete item: "_s + APIError::unknown(500).description()));
    }

    void bookmarkIsShownAtOnceAndKeptWhenAccepted()
    {
        const ClipboardEntry item = m_fixture->addText(u"keep me"_s);
        auto vm = loadedViewModel();
        TestSupport::LogCapture log;
        // Not yet awaited: the flag must already be on the row, before the service answers.
        QCoro::Task<void> toggling = vm->toggleBookmark(item);
        QVERIFY(vm->items()->at(0).isBookmarked);
        TestSupport::await(std::move(toggling));
        QVERIFY(vm->items()->at(0).isBookmarked);
        // Exactly one view-model line is logged, showing the new value true.
        QCOMPARE(viewModelLines(log), QStringList{u"⚡️ [MainVM] Bookmark toggled: "_s + item.id + u" -> true"_s});
    }

    // The refusal arrives after a live item went on top: the flag is restored on the entry
    // wherever it now stands, and nowhere else.
    void bookmarkUndoFindsTheRowAfterALiveInsert()
    {
        const ClipboardEntry below = m_fixture->addText(u"below"_s);
        const ClipboardEntry target = m_fixture->addText(u"target"_s);
        auto vm = loadedViewModel();
        QCOMPARE(vm->items()->rowOf(target.id), 0);
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::UpdateBookmark, 500);

        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::newItem(localText(u"live"_s, u"x"_s, false)));
        TestSupport::LogCapture log;
        QCoro::Task<void> toggling = vm->toggleBookmark(target);
        QVERIFY(vm->items()->at(0).isBookmarked);
        TestSupport::await(std::move(toggling));

        QCOMPARE(idsOf(vm->items()->entries()), (QStringList{u"live"_s, target.id, below.id}));
        // The live item now at row 0 must not pick up the flag, and the target must have lost it.
        for (const ClipboardEntry &row : vm->items()->entries())
            QVERIFY(!row.isBookmarked);
        QVERIFY(log.contains(u"⚡️ [MainVM] Toggle bookmark failed: "_s + APIError::unknown(500).description()));
    }

    void bookmarkRefusedAfterTheRowWentChangesNothing()
    {
        const ClipboardEntry target = m_fixture->addText(u"target"_s);
        auto vm = loadedViewModel();
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::UpdateBookmark, 500);
        QCoro::Task<void> toggling = vm->toggleBookmark(target);
        vm->items()->clear(); // a reload replaced the list meanwhile
        TestSupport::await(std::move(toggling));
        QVERIFY(vm->items()->isEmpty());

        TestSupport::await(vm->toggleBookmark(target)); // no row: nothing is sent
        // The single PATCH is the first toggle's; the second found no row and sent nothing.
        QCOMPARE(m_fixture->countRequests("PATCH", u"/clipboard/items/"_s), 1);
    }

    void updatingContent_data()
    {
        QTest::addColumn<int>("forcedStatus");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("accepted") << 0 << u"edited"_s;
        QTest::newRow("refused") << 500 << u"original"_s;
    }

    void updatingContent()
    {
        QFETCH(int, forcedStatus);
        QFETCH(QString, expectedText);
        const ClipboardEntry item = m_fixture->addText(u"original"_s);
        auto vm = loadedViewModel();
        if (forcedStatus)
            m_fixture->routes().forceNextStatus(DevItemRoutes::Route::UpdateContent, forcedStatus);
        TestSupport::LogCapture log;
        TestSupport::await(vm->updateItemContent(item, u"edited"_s));
        // Content is optional; a refusal puts the original text back in place of the edit shown
        // during the wait.
        QCOMPARE(vm->items()->at(0).content, std::optional<QString>(expectedText));
        QCOMPARE(log.contains(u"⚡️ [MainVM] Content updated: "_s + item.id), forcedStatus == 0);
        QCOMPARE(log.contains(u"⚡️ [MainVM] Failed to update item: "_s + APIError::unknown(500).description()),
                 forcedStatus != 0);
    }

    void retry_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("alreadyUploading");
        // Columns give the entry's type, whether it was captured into the list, whether it is
        // already uploading, the forced outcome and the expected request, draft state and id
        // change.
        QTest::addColumn<int>("forcedStatus"); // 0: accepted
        QTest::addColumn<bool>("expectSent");
        QTest::addColumn<bool>("expectFailed");
        QTest::addColumn<bool>("expectServerId");

        QTest::newRow("text accepted takes the service's id") << u"text"_s << true << false << 0 << true << false << true;
        QTest::newRow("link accepted") << u"url"_s << true << false << 0 << true << false << true;
        // The 409 comes from seeding the same text on the service rather than from
        // forceNextStatus; the draft is cleared, but the row keeps its local id.
        QTest::newRow("duplicate counts as success") << u"text"_s << true << false << 409 << true << false << false;
        QTest::newRow("refused stays failed") << u"text"_s << true << false << 500 << true << true << false;
        // An image draft stays failed and sends no POST even though its picture file exists.
        QTest::newRow("image is not sent again") << u"image"_s << true << false << 0 << false << true << false;
        // Saved as a draft but never captured, so there is no row to retry and nothing is sent.
        QTest::newRow("draft not in the list") << u"text"_s << false << false << 0 << false << true << false;
        QTest::newRow("already uploading") << u"text"_s << true << true << 0 << false << true << false;
    }

    void retry()
    {
        QFETCH(QString, contentType);
        QFETCH(bool, listed);
        QFETCH(bool, alreadyUploading);
        QFETCH(int, forcedStatus);
        QFETCH(bool, expectSent);
        QFETCH(bool, expectFailed);
        QFETCH(bool, expectServerId);

        ClipboardEntry failed = localText(u"LOCAL-R"_s, u"send me again"_s, true);
        failed.contentType = contentType;
        failed.isUploading = alreadyUploading;
        // An image draft is kept only with its picture.
        QFile picture(*DraftManager::picturePath(failed.id));
        if (contentType == u"image"_s) {
            QVERIFY(picture.open(QIODevice::WriteOnly));
            picture.write(TestSupport::ServiceFixture::pngBytes(Qt::gray));
            picture.close();
        }
        TestSupport::services().drafts().saveDraft(failed);
        auto vm = loadedViewModel();
        if (listed)
            capture(failed);
        if (forcedStatus == 409)
            m_fixture->addText(u"send me again"_s); // the service already holds this text
        if (forcedStatus == 500)
            m_fixture->routes().forceNextStatus(DevItemRoutes::Route::UploadItem, 500);

        TestSupport::LogCapture log;
        QCoro::Task<void> retrying = vm->retryUpload(failed);
        if (expectSent) {
            QVERIFY(vm->items()->at(0).isUploading); // the card shows "Uploading..."
            // Simulates a user change during the upload, which the final row must keep rather than
            // overwrite with the entry as it was when the retry began.
            vm->items()->updateById(failed.id, [](ClipboardEntry &row) { row.isBookmarked = true; });
        }
        TestSupport::await(std::move(retrying));

        QCOMPARE(m_fixture->countRequests("POST", u"/clipboard/items"_s), expectSent ? 1 : 0);
        // Holds for every row, including the refused and skipped ones.
        QCOMPARE(viewModelLines(log), QStringList{}); // a retry logs nothing
        // The draft store and draftCount agree: one draft left when the retry failed or was
        // skipped, none after a success or a duplicate.
        QCOMPARE(TestSupport::services().drafts().loadDrafts().size(), expectFailed ? 1 : 0);
        QCOMPARE(vm->draftCount(), expectFailed ? 1 : 0);
        if (!listed) {
            QVERIFY(vm->items()->isEmpty());
            return;
        }
        const ClipboardEntry &row = vm->items()->at(0);
        QCOMPARE(row.uploadFailed, expectFailed);
        // Uploading is cleared after a send, but a row skipped because it was already uploading
        // keeps its flag.
        QCOMPARE(row.isUploading, alreadyUploading);
        // Only a plainly accepted upload swaps the local id for the one the service assigned.
        QCOMPARE(row.id != failed.id, expectServerId);
        QCOMPARE(row.content, failed.content);
        if (expectSent)
            QVERIFY(row.isBookmarked); // a change made during the wait is kept
    }

    void categoriesAreCreatedAndDeleted()
    {
        const ClipboardEntry item = m_fixture->addText(u"in view"_s);
        auto vm = loadedViewModel();
        TestSupport::await(vm->createCategory(u"Work"_s));
        QCOMPARE(vm->categories().size(), 1);
        const Category work = vm->categories().at(0);
        QCOMPARE(work.name, u"Work"_s);

        vm->selectCategory(u"Work"_s);
        waitForLoad(*vm);
        // Placed directly in the list, because the item was never added to Work and the filtered
        // load leaves it out.
        vm->items()->setEntries({item});
        TestSupport::await(vm->deleteCategory(work));
        QVERIFY(vm->categories().isEmpty());
        QCOMPARE(vm->selectedCategory(), u"Work"_s); // the filter key stays
        // Deleting the category does not clear the list being shown.
        QCOMPARE(idsOf(vm->items()->entries()), QStringList{item.id});
    }

    void categoryFailuresAreOnlyLogged()
    {
        auto vm = loadedViewModel();
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::CreateCategory, 500);
        TestSupport::LogCapture log;
        TestSupport::await(vm->createCategory(u"Work"_s));
        QVERIFY(log.contains(u"Failed to create category: "_s + APIError::unknown(500).description()));

        Category ghost;
        // An id the fixture does not hold, so the delete route answers 404.
        ghost.id = u"999"_s;
        ghost.name = u"Ghost"_s;
        TestSupport::await(vm->deleteCategory(ghost));
        QVERIFY(log.contains(u"Failed to delete category: "_s + APIError::unknown(404).description()));
        QVERIFY(vm->categories().isEmpty());
        QVERIFY(!vm->showNetworkErrorAlert()); // never an alert for these
    }

    void draftsView_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("drafts") << u"drafts"_s;
        QTest::newRow("all") << u"all"_s;
    }

    void draftsView()
    {
        QFETCH(QString, key);
        const ClipboardEntry stored = m_fixture->addText(u"stored"_s);
        TestSupport::services().drafts().saveDraft(localText(u"D1"_s, u"draft one"_s, true));
        TestSupport::services().drafts().saveDraft(localText(u"D2"_s, u"draft two"_s, true));
        // Built directly rather than through loadedViewModel, so selectCategory triggers the first
        // load under the chosen key.
        MainViewModel vm(TestSupport::services());
        vm.selectCategory(key);
        waitForLoad(vm);
        const bool drafts = key == u"drafts"_s;
        if (drafts) {
            QCOMPARE(idsOf(vm.filteredItems()), (QStringList{u"D1"_s, u"D2"_s}));
            // Only the id and flag match the saved draft, so D1 disappearing shows removal goes by
            // id.
            TestSupport::services().drafts().removeDraft(localText(u"D1"_s, QString(), true));
            QCOMPARE(idsOf(vm.filteredItems()), QStringList{u"D2"_s}); // read anew each time
        } else {
            QCOMPARE(idsOf(vm.filteredItems()), QStringList{stored.id});
        }

        vm.clearDrafts();
        QCOMPARE(vm.draftCount(), 0);
        // In the drafts view the list is emptied along with the drafts; under "all" the service
        // rows stay.
        QCOMPARE(vm.items()->isEmpty(), drafts); // "All" keeps its list
        QVERIFY(vm.filteredItems().isEmpty() == drafts);
    }

    // Sign-out closes the popup while requests and waits are pending: nothing may touch the
    // destroyed view model (AddressSanitizer watches this test).
    void destroyedMidRequestTouchesNothing()
    {
        const ClipboardEntry text = m_fixture->addText(u"text"_s);
        m_fixture->addImage(Qt::darkGreen);
        m_fixture->addImage(Qt::darkBlue);
        auto vm = std::make_unique<MainViewModel>(TestSupport::services());
        // A short wait keeps the original-image downloads pending long enough to outlive the view
        // model.
        vm->setOriginalDownloadWait([] { return std::chrono::milliseconds(30); });
        TestSupport::await(vm->loadData());
        // Row 0 is the newest item, the image added last, and its original download must have
        // started.
        QTRY_VERIFY(vm->items()->at(0).isDownloadingOriginal);

        // Any toast timer then fires within the final 100 ms wait.
        vm->setToastDuration(std::chrono::milliseconds(10));
        // Held outside the view model so they can be awaited after it is gone.
        std::vector<QCoro::Task<void>> pending;
        pending.push_back(vm->loadData());
        pending.push_back(vm->refresh());
        pending.push_back(vm->toggleBookmark(text));
        pending.push_back(vm->deleteItem(text));
        pending.push_back(vm->updateItemContent(text, u"new"_s));
        pending.push_back(vm->createCategory(u"Late"_s));
        pending.push_back(vm->loadCategories());
        vm->selectCategory(u"bookmarked"_s);
        // These notifications reach the view model while its requests are pending and may start
        // more work of their own.
        Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::sync());
        Q_EMIT Notifications::shared().uploadFailed(text.id);
        Q_EMIT TestSupport::services().webSocket().connected();
        // Destroys the view model while every task above, the downloads and any toast timer are
        // still pending.
        vm.reset();

        // Each task must run to its end without touching the destroyed object.
        for (QCoro::Task<void> &task : pending)
            TestSupport::await(std::move(task));
        // The downloads' waits and replies end after the view model: a late one that reached
        // it would fail within this time.
        QTest::qWait(100);
    }
};

// Runs the class with fake parts, with the keyring option enabled.
ZELMIO_TEST_MAIN_WITH(MainViewModelActionsTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_mainviewmodel_actions.moc"
