/*
 * Drives the popup view through a test harness and checks the dialogs it asks for and the service
 * requests their answers cause: creating and deleting categories, deleting items, the network
 * error alert, the offline banner, the copy toast, the text editor and the image viewer. Each test
 * builds a PopupViewHarness whose scripted dialogs record each dialog in harness.dialogs.asked and
 * answer it with a queued button title and text. The ServiceFixture serves the routes and counts
 * requests by method and path. init resets the fixture and deletes the settings file before each
 * test function. Tests clear the recorded requests after the first load, so the counts cover only
 * the action under test.
 */
#include "PopupViewHarness.h"
#include "support/ServiceFixture.h"

#include "core/AppConfig.h"
#include "services/AuthService.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/BackgroundTask.h"
#include "viewmodels/MainViewModel.h"
#include "views/components/CategoryRow.h"
#include "views/components/ClipboardListView.h"
#include "views/components/PlainButton.h"
#include "views/components/TextButton.h"
#include "views/OfflineBanner.h"
#include "views/PopupSidebar.h"
#include "views/PopupToast.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::PopupViewHarness;
using TestSupport::waitForLoad;

namespace {

// Keeps the buttons' order, so a test can compare the whole row in one QCOMPARE, e.g. {"Cancel",
// "Save"}.
QStringList buttonTitles(const PopupDialog &dialog)
{
    QStringList titles;
    for (const PopupDialog::Button &button : dialog.buttons)
        titles << button.title;
    return titles;
}

// Goes through the shared settings' update, the same path the other tests use for sidebarVisible;
// the copy test turns this off before it copies.
void setHideAfterPaste(bool hide)
{
    TestSupport::services().settings().update([hide](AppSettings &settings) { settings.hideAfterPaste = hide; });
}

} // namespace

class PopupViewDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase and released in cleanupTestCase; init resets it between test
    // functions, so categories and items added by one test never reach the next.
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

    // Searches the sidebar's current rows in order and returns the first row whose category name
    // matches, or nullptr. Tests wrap it in QTRY both to wait for a row to appear and, negated, to
    // wait for it to go.
    CategoryRow *rowNamed(PopupViewHarness &harness, const QString &name)
    {
        for (CategoryRow *row : harness.view->sidebar()->categoryRows()) {
            if (row->category().name == name)
                return row;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<TestSupport::ServiceFixture>(); }
    void init()
    {
        m_fixture->reset();
        // Without this, values written by an earlier test, such as sidebarVisible or
        // hideAfterPaste, would carry over through the settings file.
        QFile::remove(TestSupport::services().settings().settingsFilePath());
    }
    void cleanupTestCase() { m_fixture.reset(); }

    // "save empty" answers with a null QString and expects no request; "spaces sent as typed"
    // shows that a whitespace-only name still reaches the service unchanged and is not trimmed
    // away first.
    void newCategory_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("created");
        QTest::newRow("save") << u"Save"_s << u"Work"_s << true;
        QTest::newRow("spaces sent as typed") << u"Save"_s << u"  "_s << true;
        QTest::newRow("save empty") << u"Save"_s << QString() << false;
        QTest::newRow("cancel") << u"Cancel"_s << u"Work"_s << false;
    }

    void newCategory()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(bool, created);
        TestSupport::LogCapture log;
        PopupViewHarness harness;
        harness.showAndLoad();
        // Clearing here drops the requests of the first load, so the POST count below comes only
        // from the dialog's answer.
        m_fixture->routes().clearRequests();
        // Queues the reply for the next dialog: the button title to press and the text to leave in
        // its field.
        harness.dialogs.answer(button, typed);

        QTest::mouseClick(harness.view->sidebar()->addCategoryButton(), Qt::LeftButton);
        // QTRY, because the sidebar may open the dialog on a later event-loop turn and not inside
        // the click.
        QTRY_COMPARE(harness.dialogs.asked.size(), 1);
        const PopupDialog &dialog = harness.dialogs.asked.first();
        QCOMPARE(dialog.title, u"New Category"_s);
        QVERIFY(!dialog.message);
        QCOMPARE(dialog.textPlaceholder, std::optional<QString>(u"Category Name"_s));
        QCOMPARE(buttonTitles(dialog), (QStringList{u"Cancel"_s, u"Save"_s}));
        // Cancel comes first in the row and carries the Cancel role.
        QCOMPARE(dialog.buttons.first().role, PopupDialog::Role::Cancel);

        if (created) {
            QTRY_COMPARE(m_fixture->countRequests("POST", u"/categories"_s), 1);
            // The typed name is kept until the creation has been awaited: the categories loaded
            // again, or the service's refusal of a blank name logged.
            const auto listed = [&] {
                const QList<Category> categories = harness.view->viewModel().categories();
                return std::any_of(categories.cbegin(), categories.cend(),
                                   [&](const Category &category) { return category.name == typed; });
            };
            QTRY_VERIFY(listed() || log.anyContains(u"Failed to create category"_s));
            // A row is required only for a name with visible characters; for "  " the test accepts
            // either a listed category or the logged refusal.
            if (!typed.trimmed().isEmpty())
                QTRY_VERIFY(rowNamed(harness, typed));
        } else {
            QTest::qWait(0); // a creation, had one started, would send its request on these turns
            QCoreApplication::processEvents();
            QCOMPARE(m_fixture->countRequests("POST", u"/categories"_s), 0);
        }
        // The next dialog starts empty again.
        harness.dialogs.answer(u"Cancel"_s);
        QTest::mouseClick(harness.view->sidebar()->addCategoryButton(), Qt::LeftButton);
        QTRY_COMPARE(harness.dialogs.asked.size(), 2);
        // A null QString here means the name typed into the first dialog did not carry over.
        QCOMPARE(harness.dialogs.asked.last().text, QString());
    }

    void deleteCategory_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete") << u"Delete"_s << true;
        QTest::newRow("cancel") << u"Cancel"_s << false;
    }

    void deleteCategory()
    {
        QFETCH(QString, button);
        QFETCH(bool, deleted);
        // The name holds double quotes so the confirmation can be checked to embed it as is,
        // inside its own quotes and without escaping.
        const QString id = m_fixture->addCategory(u"Old \"stuff\""_s);
        PopupViewHarness harness;
        harness.showAndLoad();
        m_fixture->routes().clearRequests();
        CategoryRow *row = rowNamed(harness, u"Old \"stuff\""_s);
        QVERIFY(row);
        // The delete button shows only the multiplication sign and has no tooltip.
        QCOMPARE(row->deleteButton()->text(), u"×"_s);
        QVERIFY(row->deleteButton()->toolTip().isEmpty());
        harness.dialogs.answer(button);

        QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(harness.dialogs.asked.size(), 1);
        const PopupDialog &dialog = harness.dialogs.asked.first();
        QCOMPARE(dialog.title, u"Delete Category"_s);
        QCOMPARE(dialog.message,
                 std::optional<QString>(u"Are you sure you want to delete \"Old \"stuff\"\"? This action cannot be undone."_s));
        QCOMPARE(buttonTitles(dialog), (QStringList{u"Cancel"_s, u"Delete"_s}));
        // Delete is last in the row and carries the Destructive role.
        QCOMPARE(dialog.buttons.last().role, PopupDialog::Role::Destructive);

        if (deleted) {
            QTRY_VERIFY(!rowNamed(harness, u"Old \"stuff\""_s));
            // The path ends in the id that addCategory returned, so it is the row the dialog was
            // opened for that gets deleted.
            QCOMPARE(m_fixture->countRequests("DELETE", u"/categories/"_s + id), 1);
        } else {
            // One event turn gives a deletion, had one started, the chance to send its request
            // before the count.
            QCoreApplication::processEvents();
            QCOMPARE(m_fixture->countRequests("DELETE", u"/categories"_s), 0);
        }
    }

    // The message wording depends on the content type: "item" for text, "image" for images. The
    // last row also hides the sidebar, so the confirmation must work without it.
    void deleteItem_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("sidebarShown");
        QTest::addColumn<QString>("message");
        const QString text = u"Are you sure you want to delete this item? This action cannot be undone."_s;
        const QString image = u"Are you sure you want to delete this image? This action cannot be undone."_s;
        QTest::newRow("text deleted") << false << u"Delete"_s << true << text;
        QTest::newRow("text kept") << false << u"Cancel"_s << true << text;
        QTest::newRow("image deleted, sidebar hidden") << true << u"Delete"_s << false << image;
    }

    void deleteItem()
    {
        QFETCH(bool, image);
        QFETCH(QString, button);
        QFETCH(bool, sidebarShown);
        QFETCH(QString, message);
        // Set before the harness exists, so the view is built with the sidebar already shown or
        // hidden.
        TestSupport::services().settings().update([&](AppSettings &settings) { settings.sidebarVisible = sidebarShown; });
        const ClipboardEntry item = image ? m_fixture->addImage(Qt::red) : m_fixture->addText(u"doomed"_s);
        PopupViewHarness harness;
        harness.showAndLoad();
        m_fixture->routes().clearRequests();
        harness.dialogs.answer(button);

        Q_EMIT harness.view->list()->deleteRequested(item); // the card's delete button
        QTRY_COMPARE(harness.dialogs.asked.size(), 1);
        const PopupDialog &dialog = harness.dialogs.asked.first();
        QCOMPARE(dialog.title, u"Delete Item"_s);
        QCOMPARE(dialog.message, std::optional<QString>(message));
        QCOMPARE(buttonTitles(dialog), (QStringList{u"Cancel"_s, u"Delete"_s}));

        // Derived from the button title, so a Cancel row expects no DELETE and an unchanged list.
        const bool deleted = button == u"Delete"_s;
        if (deleted)
            QTRY_COMPARE(harness.view->viewModel().items()->size(), 0);
        else
            QCoreApplication::processEvents();
        // Exactly one DELETE for the item's own id when deleted, none when kept.
        QCOMPARE(m_fixture->countRequests("DELETE", u"/clipboard/items/"_s + item.id), deleted ? 1 : 0);
    }

    // A second confirmation acts on what it was opened for, even when the first deletion ends
    // while it is open.
    void secondDeleteConfirmationIsNeverLost_data()
    {
        // Runs the same race once for clipboard items and once for categories.
        QTest::addColumn<bool>("categories");
        QTest::newRow("items") << false;
        QTest::newRow("categories") << true;
    }

    void secondDeleteConfirmationIsNeverLost()
    {
        QFETCH(bool, categories);
        // Holds the DELETE path of each of the two targets in order, "/categories/<id>" or
        // "/clipboard/items/<id>".
        QStringList paths;
        QList<ClipboardEntry> items;
        if (categories) {
            for (const QString &name : {u"First"_s, u"Second"_s})
                paths << u"/categories/"_s + m_fixture->addCategory(name);
        } else {
            items = {m_fixture->addText(u"first"_s), m_fixture->addText(u"second"_s)};
            for (const ClipboardEntry &item : std::as_const(items))
                paths << u"/clipboard/items/"_s + item.id;
        }
        PopupViewHarness harness;
        harness.showAndLoad();
        // For categories, the Category values come from the rows the sidebar shows, so the signals
        // carry exactly what a click on a row would.
        QList<Category> shown;
        if (categories) {
            for (CategoryRow *row : harness.view->sidebar()->categoryRows())
                shown << row->category();
            QCOMPARE(shown.size(), 2);
        }
        m_fixture->routes().clearRequests();
        // Emits the signal a delete button would, for target 0 or 1, without going through a
        // click.
        const auto requestDelete = [&](int index) {
            if (categories)
                Q_EMIT harness.view->sidebar()->deleteCategoryRequested(shown.at(index));
            else
                Q_EMIT harness.view->list()->deleteRequested(items.at(index));
        };
        // True once the "First" row has left the sidebar, or the list has dropped from two items
        // to one.
        const auto firstIsGone = [&] {
            return categories ? !rowNamed(harness, u"First"_s) : harness.view->viewModel().items()->size() == 1;
        };

        int asked = 0;
        bool firstGoneWhileSecondOpen = false;
        // Replaces the scripted dialogs with a runner that counts its calls. The first call, while
        // its confirmation is still open, asks to delete the second target, which opens the second
        // confirmation. That second call spins the event loop with qWaitFor, up to its default
        // timeout, until the first deletion has ended, and records whether it did.
        harness.view->setDialogRunner([&](const PopupDialog &dialog, QWidget *) {
            ++asked;
            if (asked == 1)
                requestDelete(1); // the second card's delete, while the first confirmation is open
            else
                firstGoneWhileSecondOpen = QTest::qWaitFor(firstIsGone);
            // The last index is Delete, since these confirmations list Cancel then Delete.
            return PopupDialog::Answer{int(dialog.buttons.size()) - 1, QString()}; // "Delete"
        });
        requestDelete(0);
        QTRY_COMPARE(asked, 2);
        QVERIFY(firstGoneWhileSecondOpen);
        // One DELETE per path: the second confirmation deleted its own target, not the first again
        // or nothing.
        for (const QString &path : std::as_const(paths))
            QTRY_COMPARE(m_fixture->countRequests("DELETE", path), 1);
    }

    // The categories' "↻" loads the categories again (and nothing else); "Reconnect" opens the
    // live connection anew.
    void sidebarRefreshAndReconnect()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        // Added on the service after the load, so only a fresh categories request can bring this
        // row into the sidebar.
        m_fixture->addCategory(u"Added elsewhere"_s);
        m_fixture->routes().clearRequests();
        QTest::mouseClick(harness.view->sidebar()->refreshCategoriesButton(), Qt::LeftButton);
        QTRY_VERIFY(rowNamed(harness, u"Added elsewhere"_s));
        // The refresh sends one categories request and no items request.
        QCOMPARE(m_fixture->countRequests("GET", u"/categories"_s), 1);
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items"_s), 0);

        // Points the live connection at the fixture's socket server before connecting.
        TestSupport::services().config().setWsBaseUrl(m_fixture->service().wsBaseUrl());
        WebSocketService &socket = TestSupport::services().webSocket();
        // With no manual reconnect delay the Reconnect click connects at once; the end of the test
        // sets 1000 ms.
        socket.setManualReconnectDelay(std::chrono::milliseconds(0));
        socket.connect(TestSupport::services().auth().getToken().value_or(QString()), u"linux-test"_s);
        QTRY_COMPARE(harness.view->viewModel().wsStatus(), u"Connected"_s);
        // Created after the first connection, so the "Connecting to" and "Connected!" lines it
        // must see come from the Reconnect click.
        TestSupport::LogCapture log;
        QTest::mouseClick(harness.view->sidebar()->reconnectButton(), Qt::LeftButton);
        QTRY_VERIFY(log.anyContains(u"⚡️ [WS] Connecting to "_s));
        QTRY_VERIFY(log.anyContains(u"⚡️ [WS] Connected!"_s));
        QVERIFY(socket.isConnected());
        socket.disconnect();
        socket.setManualReconnectDelay(std::chrono::milliseconds(1000));
    }

    // An alert never opens over another application: one wanted while the popup is hidden
    // waits for its next appearance.
    void alertWantedWhileHiddenWaitsForTheNextShow()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        // Hidden before the failure, so the alert is wanted while the popup is away.
        harness.view->hide();
        // Only the next items request gets a 500, so the refresh below fails and later loads
        // succeed.
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        harness.dialogs.answer(u"OK"_s);
        BackgroundTask::start(harness.view->viewModel().refresh(), u"a live sync while hidden"_s);
        QTRY_VERIFY(harness.view->viewModel().showNetworkErrorAlert());
        // Three turns give an alert that would open now the chance to; the count must stay at
        // zero.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(harness.dialogs.asked.size(), 0);

        // Read before show, since the new load that show starts empties this message.
        const QString reason = harness.view->viewModel().networkErrorMessage();
        QVERIFY(!reason.isEmpty());

        harness.view->show(); // starts a new load, which empties the view model's message
        QTRY_COMPARE(harness.dialogs.asked.size(), 1);
        QCOMPARE(harness.dialogs.asked.first().title, u"Network Error"_s);
        // The alert wraps the reason between a fixed opening line and the cached-data line,
        // separated by blank lines.
        QCOMPARE(harness.dialogs.asked.first().message,
                 std::optional<QString>(u"Unable to connect to the server.\n\n"_s + reason
                                        + u"\n\nShowing cached data instead."_s));
        // The flag clears once the alert has been answered with OK.
        QTRY_VERIFY(!harness.view->viewModel().showNetworkErrorAlert());
        waitForLoad(harness.view->viewModel()); // the load of the new appearance ends here
    }

    // A load that succeeds while the alert still waits mends what it would report.
    void aLoadThatSucceedsFirstCancelsTheWaitingAlert()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        harness.view->hide();
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        BackgroundTask::start(harness.view->viewModel().refresh(), u"a live sync while hidden"_s);
        QTRY_VERIFY(harness.view->viewModel().showNetworkErrorAlert());
        // This second refresh runs to completion and succeeds, since the 500 was forced for one
        // request only, so it clears the waiting alert before the popup shows again.
        TestSupport::await(harness.view->viewModel().refresh()); // the next sync succeeds
        QVERIFY(!harness.view->viewModel().showNetworkErrorAlert());

        harness.view->show();
        waitForLoad(harness.view->viewModel());
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        // After the load of the new appearance and three more turns, no dialog was asked.
        QCOMPARE(harness.dialogs.asked.size(), 0);
    }

    void networkErrorNamesTheFailureAndEndsWithCachedData()
    {
        PopupViewHarness harness;
        // Forced before showAndLoad, so the very first load fails and the alert opens while the
        // view is shown.
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        harness.dialogs.answer(u"OK"_s);
        harness.showAndLoad();
        QTRY_COMPARE(harness.dialogs.asked.size(), 1);
        const PopupDialog &dialog = harness.dialogs.asked.first();
        QCOMPARE(dialog.title, u"Network Error"_s);
        const QString reason = harness.view->viewModel().networkErrorMessage();
        QVERIFY(!reason.isEmpty());
        QCOMPARE(dialog.message, std::optional<QString>(u"Unable to connect to the server.\n\n"_s + reason
                                                          + u"\n\nShowing cached data instead."_s));
        // A single OK button with the Cancel role.
        QCOMPARE(buttonTitles(dialog), QStringList{u"OK"_s});
        QCOMPARE(dialog.buttons.first().role, PopupDialog::Role::Cancel);
        QTRY_VERIFY(!harness.view->viewModel().showNetworkErrorAlert());
        // Still one dialog: answering it does not bring the alert back.
        QCOMPARE(harness.dialogs.asked.size(), 1);
    }

    void offlineBannerWhileTheCachedPageShows()
    {
        m_fixture->addText(u"cached"_s);
        PopupViewHarness harness;
        harness.showAndLoad();
        QVERIFY(!harness.view->offlineBanner()->isVisibleTo(harness.view.get()));
        // The cache file must exist first, so the failing refresh has cached data to show and the
        // banner appears.
        QTRY_VERIFY(QFile::exists(TestSupport::services().localCache().filePath()));

        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        BackgroundTask::start(harness.view->viewModel().refresh(), u"test"_s);
        QTRY_VERIFY(harness.view->viewModel().isShowingCachedData());
        QVERIFY(harness.view->offlineBanner()->isVisibleTo(harness.view.get()));

        // Retry starts a new load; it succeeds because only one request was forced to fail, which
        // hides the banner.
        QTest::mouseClick(harness.view->offlineBanner()->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!harness.view->viewModel().isShowingCachedData());
        QVERIFY(!harness.view->offlineBanner()->isVisibleTo(harness.view.get()));
    }

    void copyShowsTheToastUntilTheViewModelHidesIt()
    {
        setHideAfterPaste(false);
        TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
        pasteboard.reset();
        const ClipboardEntry item = m_fixture->addText(u"copy me"_s);
        PopupViewHarness harness;
        harness.showAndLoad();
        Q_EMIT harness.view->list()->copyRequested(item); // a click on the card
        // Checked without QTRY: the toast shows during the signal's handling.
        QVERIFY(harness.view->toast()->isVisible());
        QCOMPARE(harness.view->toast()->text(), u"Copied"_s);
        // Plain text, so the message is never read as markup.
        QCOMPARE(harness.view->toast()->textFormat(), Qt::PlainText);
        const QRect toast = harness.view->toast()->geometry();
        // QRect::bottom is inclusive, hence the +1: the toast's lower edge sits 30 px above the
        // view's bottom, e.g. bottom() is 469 in a 500 px view, and it is centred across the view.
        QCOMPARE(toast.bottom() + 1, harness.view->height() - 30);
        QCOMPARE(toast.center().x(), harness.view->rect().center().x());
        // The toast then goes on its own, with no further action from the test.
        QTRY_VERIFY(!harness.view->toast()->isVisible());
    }

    // An empty optional answer means the editor was cancelled. "saved unchanged" still expects one
    // PATCH when the text equals the original; an image opens no editor at all.
    void editorGetsTheTextAndSavesIt_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("saves");
        QTest::newRow("saved") << u"text"_s << std::optional<QString>(u"changed"_s) << 1 << 1;
        QTest::newRow("saved unchanged") << u"text"_s << std::optional<QString>(u"original"_s) << 1 << 1;
        QTest::newRow("cancelled") << u"text"_s << std::optional<QString>() << 1 << 0;
        QTest::newRow("image ignored") << u"image"_s << std::optional<QString>(u"x"_s) << 0 << 0;
    }

    void editorGetsTheTextAndSavesIt()
    {
        QFETCH(QString, contentType);
        QFETCH(std::optional<QString>, answer);
        QFETCH(int, opened);
        QFETCH(int, saves);
        ClipboardEntry item = contentType == u"image"_s ? m_fixture->addImage(Qt::blue) : m_fixture->addText(u"original"_s);
        PopupViewHarness harness;
        harness.showAndLoad();
        m_fixture->routes().clearRequests();
        // The harness's editor returns this answer and records, in editedTexts, the text it was
        // opened with.
        harness.editorAnswer = answer;

        Q_EMIT harness.view->list()->editRequested(item);
        if (opened) {
            QTRY_COMPARE(harness.editedTexts.size(), opened);
            // The editor is opened with the item's current text.
            QCOMPARE(harness.editedTexts.first(), u"original"_s);
        } else {
            QTest::qWait(0); // the editor opens on the next turn, or not at all
            QVERIFY(harness.editedTexts.isEmpty());
        }
        // A save is a PATCH to the item's content path; with no save, no PATCH is counted for the
        // items path.
        if (saves)
            QTRY_COMPARE(m_fixture->countRequests("PATCH", u"/clipboard/items/"_s + item.id + u"/content"_s), saves);
        else
            QCOMPARE(m_fixture->countRequests("PATCH", u"/clipboard/items"_s), 0);
    }

    void viewerGetsTheDecodedImage()
    {
        const QByteArray png = TestSupport::ServiceFixture::pngBytes(Qt::green);
        ClipboardEntry item;
        item.id = u"img"_s;
        item.contentType = u"image"_s;
        // A data URL around the base64 of a green PNG; the viewer must receive the decoded bytes,
        // equal to png.
        item.displayImageData = u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
        PopupViewHarness harness;
        // No load is needed: the signal is handled at once, so the count is checked without
        // waiting.
        Q_EMIT harness.view->list()->viewImageRequested(item);
        QCOMPARE(harness.viewedImages.size(), 1);
        QCOMPARE(harness.viewedImages.first().first, png);
        QCOMPARE(harness.viewedImages.first().second, u"Image Viewer"_s);

        // The same entry marked as text is ignored by viewImageItem, so the viewer count stays at
        // 1.
        item.contentType = u"text"_s;
        harness.view->viewImageItem(item);
        QCOMPARE(harness.viewedImages.size(), 1);
    }
};

// The test main also installs the fake clipboard and keyring parts, so copies go to the fake
// pasteboard.
ZELMIO_TEST_MAIN_WITH(PopupViewDialogsTest, TestSupport::fakeParts({.clipboard = true, .keyring = true}))
#include "tst_popupviewdialogs.moc"
