/*
 * Qt Test cases that drive the clipboard popup view through a harness and check it against stored
 * settings and the services behind it. They cover the sidebar: its stored visibility, the default
 * when settings are missing, the settings write and width change on each toggle, and its eased
 * slide. They also cover the filter buttons and category rows that steer the view model, the
 * drafts badge and clearing, and the header buttons that raise shared notifications. Every test
 * starts from a reset service fixture with no settings file. Settings are saved through the
 * settings service before a harness is shown, and waitForLoad lets the view model finish a
 * category load before rows are counted.
 */
#include "PopupViewHarness.h"
#include "support/ServiceFixture.h"

#include "core/Notifications.h"
#include "services/DraftManager.h"
#include "services/SettingsManager.h"
#include "support/FakePasteboard.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"
#include "views/components/CategoryRow.h"
#include "views/components/ClipboardListView.h"
#include "views/components/IconButton.h"
#include "views/components/NavButton.h"
#include "views/components/PlainButton.h"
#include "views/components/TextButton.h"
#include "views/PopupHeader.h"
#include "views/PopupSidebar.h"
#include "views/components/EaseInOut.h"
#include "views/PopupToast.h"
#include "views/SettingsView.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::PopupViewHarness;
using TestSupport::waitForLoad;

namespace {

// Builds a text entry flagged uploadFailed with a fixed UTC creation time; every draft these tests
// save is made this way, so entries differ only by id and content.
ClipboardEntry draftText(const QString &id, const QString &content)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = u"text"_s;
    entry.content = content;
    entry.createdAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
    entry.uploadFailed = true;
    return entry;
}

// Starts from a default-constructed AppSettings, so any field the lambda leaves alone is saved
// with its default value.
void storeSettings(const std::function<void(AppSettings &)> &change)
{
    AppSettings settings;
    change(settings);
    QVERIFY(TestSupport::services().settings().save(settings));
}

} // namespace

class ClipboardPopupViewTest : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run in initTestCase and reset before each test, rather than
    // rebuilt per test.
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<TestSupport::ServiceFixture>(); }
    void init()
    {
        // Resetting the fixture and deleting the settings file means each test sees default
        // settings unless it stores its own first.
        m_fixture->reset();
        QFile::remove(TestSupport::services().settings().settingsFilePath());
    }
    void cleanupTestCase() { m_fixture.reset(); }

    // Each row pairs the stored flag with the glyph and tooltip the sidebar button must then show.
    void headerAndSidebarFollowTheStoredVisibility_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("buttonToolTip");
        QTest::newRow("shown") << true << u"◀"_s << u"Hide Sidebar"_s;
        QTest::newRow("hidden") << false << u"▶"_s << u"Show Sidebar"_s;
    }

    void headerAndSidebarFollowTheStoredVisibility()
    {
        QFETCH(bool, stored);
        QFETCH(QString, buttonText);
        QFETCH(QString, buttonToolTip);
        storeSettings([&](AppSettings &settings) { settings.sidebarVisible = stored; });
        PopupViewHarness harness;
        harness.showAndLoad();

        QCOMPARE(harness.view->isSidebarVisible(), stored);
        QCOMPARE(harness.view->sidebar()->isVisible(), stored);
        // The header title appears only while the sidebar is hidden, so it is always the opposite
        // of the stored flag.
        QCOMPARE(harness.view->header()->title()->isVisible(), !stored);
        QCOMPARE(harness.view->header()->title()->text(), u"Zelmio"_s);
        QCOMPARE(harness.view->header()->sidebarButton()->text(), buttonText);
        QCOMPARE(harness.view->header()->sidebarButton()->toolTip(), buttonToolTip);
    }

    void missingOrBrokenSettingsShowTheSidebar_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{ sidebar");
    }

    // Saving false first and then deleting the file means a visible sidebar can only come from the
    // fallback, not from a value left over from an earlier save.
    void missingOrBrokenSettingsShowTheSidebar()
    {
        QFETCH(QByteArray, file);
        storeSettings([](AppSettings &settings) { settings.sidebarVisible = false; });
        QFile::remove(TestSupport::services().settings().settingsFilePath());
        // A null array stands for the missing-file row; the other row writes bytes that are not
        // valid JSON.
        if (!file.isNull()) {
            QFile out(TestSupport::services().settings().settingsFilePath());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        PopupViewHarness harness;
        harness.showAndLoad();
        QVERIFY(harness.view->isSidebarVisible());
    }

    // Showing the popup again must reread the stored flag. An adjustWindowWidth count of zero
    // shows that applying it on show never asks the window to resize.
    void everyShowRereadsTheSidebarWithoutResizing()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        QVERIFY(harness.view->isSidebarVisible());
        QSignalSpy widths(harness.view.get(), &ClipboardPopupView::adjustWindowWidth);

        harness.view->hide();
        storeSettings([](AppSettings &settings) { settings.sidebarVisible = false; });
        harness.showAndLoad();
        QVERIFY(!harness.view->isSidebarVisible());
        QCOMPARE(widths.count(), 0);
    }

    void toggleRewritesSettingsThenPostsTheWidthChange()
    {
        // A non-default hideAfterPaste is stored first, so the end of the test can show that
        // toggling rewrites only the sidebar flag and keeps the rest of the record.
        storeSettings([](AppSettings &settings) { settings.hideAfterPaste = false; });
        PopupViewHarness harness;
        harness.showAndLoad();

        QList<QPair<double, bool>> posted; // change, sidebar flag stored at that moment
        // The lambda is connected with this local object as its context, so the connection is
        // dropped when the test returns.
        QObject context;
        connect(harness.view.get(), &ClipboardPopupView::adjustWindowWidth, &context, [&](double change) {
            // Reading the settings back inside the slot records whether the file already held the
            // new flag at the moment the width change was posted.
            posted.append({change, TestSupport::services().settings().load().sidebarVisible});
        });

        QTest::mouseClick(harness.view->header()->sidebarButton(), Qt::LeftButton);
        QTRY_VERIFY(!harness.view->sidebar()->isVisible()); // once it has slid out
        QCOMPARE(harness.view->header()->sidebarButton()->text(), u"▶"_s);
        harness.view->toggleSidebar();
        harness.view->toggleSidebar();

        // The click hides (-140), then two direct toggles show (+140) and hide (-140). Each pair
        // shows that the flag was saved before the width signal.
        const QList<QPair<double, bool>> expected{{-140.0, false}, {140.0, true}, {-140.0, false}};
        QCOMPARE(posted, expected);
        const AppSettings stored = TestSupport::services().settings().load();
        QVERIFY(!stored.sidebarVisible);
        QVERIFY(!stored.hideAfterPaste); // the rest of the record kept
    }

    // The sidebar slides out and in over the 0.2 s the window's width takes, easing in and out.
    void theSidebarSlides()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        PopupSidebar *sidebar = harness.view->sidebar();
        QVariantAnimation *slide = harness.view->sidebarSlide();
        // 200 ms is the 0.2 s the comment above names for the window's width change.
        QCOMPARE(slide->duration(), 200);
        QCOMPARE(slide->easingCurve().valueForProgress(0.25), EaseInOut::curve().valueForProgress(0.25));
        // An ease-in-out curve lags at the start, so at progress 0.25 its value stays below 0.25.
        QVERIFY(slide->easingCurve().valueForProgress(0.25) < 0.25); // slow at the start

        // The sidebar starts visible, so the first pass hides it and the second shows it again.
        for (const bool showing : {false, true}) {
            harness.view->toggleSidebar();
            QCOMPARE(slide->state(), QAbstractAnimation::Running);
            // Pausing and seeking by hand pins the animation to a known time instead of relying on
            // real time.
            slide->pause();
            slide->setCurrentTime(100); // halfway: half its width
            QVERIFY(sidebar->isVisible());
            // Halfway through the 200 ms, the sidebar is expected at half of its 140-pixel width,
            // 70, with one pixel of slack for rounding.
            QVERIFY2(qAbs(sidebar->width() - 70) <= 1, qPrintable(QString::number(sidebar->width())));
            slide->setCurrentTime(200);
            // Seeking to the end should finish the animation; QTRY waits until it reports Stopped.
            QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
            QCOMPARE(sidebar->isVisible(), showing);
            if (showing)
                QTRY_COMPARE(sidebar->width(), 140);
        }
    }

    // The file is deleted after loading, so the toggle must create it. Comparing against a default
    // AppSettings with only the flag flipped shows that defaults fill every other field.
    void toggleWithoutASettingsFileWritesDefaults()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        QFile::remove(TestSupport::services().settings().settingsFilePath());
        harness.view->toggleSidebar();
        QVERIFY(QFile::exists(TestSupport::services().settings().settingsFilePath()));
        AppSettings expected;
        expected.sidebarVisible = false;
        QCOMPARE(TestSupport::services().settings().load(), expected);
    }

    void filtersDriveTheViewModel_data()
    {
        // The key is the view model's selected category: Important maps to "bookmarked", Drafts to
        // "drafts", and a category to its own name.
        QTest::addColumn<QString>("clicked"); // a filter title or a category name
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("selectedFilters");
        QTest::newRow("important") << u"Important"_s << u"bookmarked"_s << QStringList{u"Important"_s};
        QTest::newRow("drafts") << u"Drafts"_s << u"drafts"_s << QStringList{u"Drafts"_s};
        QTest::newRow("category") << u"Work"_s << u"Work"_s << QStringList{};
        // A category literally named "bookmarked" shares Important's key, so clicking that row
        // also marks the Important button selected.
        QTest::newRow("category named like a key")
            << u"bookmarked"_s << u"bookmarked"_s << QStringList{u"Important"_s};
    }

    void filtersDriveTheViewModel()
    {
        QFETCH(QString, clicked);
        QFETCH(QString, key);
        QFETCH(QStringList, selectedFilters);
        m_fixture->addCategory(u"Work"_s);
        m_fixture->addCategory(u"bookmarked"_s);
        // One draft is saved so the drafts row is shown and its button can be clicked.
        TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-1"_s, u"unsent"_s));
        PopupViewHarness harness;
        harness.showAndLoad();
        PopupSidebar *sidebar = harness.view->sidebar();
        QVERIFY(sidebar->allButton()->isSelected());

        // Searches the nav buttons by label and the category rows by name; a category match wins
        // because rows are checked last.
        QWidget *target = nullptr;
        for (NavButton *button : {sidebar->allButton(), sidebar->importantButton(), sidebar->draftsButton()}) {
            if (button->text() == clicked)
                target = button;
        }
        for (CategoryRow *row : sidebar->categoryRows()) {
            if (row->category().name == clicked)
                target = row->selectButton();
        }
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(harness.view->viewModel().selectedCategory(), key);
        waitForLoad(harness.view->viewModel());

        QStringList selected;
        for (NavButton *button : {sidebar->allButton(), sidebar->importantButton(), sidebar->draftsButton()}) {
            if (button->isSelected())
                selected << button->text();
        }
        QCOMPARE(selected, selectedFilters);
        for (CategoryRow *row : sidebar->categoryRows())
            QCOMPARE(row->isSelected(), row->category().name == key);
        // The clear button is shown to the view only while the drafts filter is active.
        QCOMPARE(harness.view->header()->clearButton()->isVisibleTo(harness.view.get()), key == u"drafts"_s);
    }

    void draftsRowShowsTheCount_data()
    {
        QTest::addColumn<int>("drafts");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twelve") << 12;
    }

    // With zero drafts the row is hidden; otherwise the badge shows the exact count, for example
    // "12".
    void draftsRowShowsTheCount()
    {
        QFETCH(int, drafts);
        for (int index = 0; index < drafts; ++index)
            TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-%1"_s.arg(index), u"draft"_s));
        PopupViewHarness harness;
        harness.showAndLoad();
        // Checked with isVisibleTo the view rather than isVisible, so the result does not depend
        // on the harness window's own state.
        QCOMPARE(harness.view->sidebar()->draftsRow()->isVisibleTo(harness.view.get()), drafts >= 1);
        if (drafts >= 1)
            QCOMPARE(harness.view->sidebar()->draftsBadge()->text(), QString::number(drafts));
    }

    // Clear in the drafts view deletes every draft without a confirmation dialog. The view stays
    // on drafts with its clear button, while the sidebar row goes.
    void clearAllEmptiesTheDraftsWithoutAsking()
    {
        TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-1"_s, u"draft"_s));
        PopupViewHarness harness;
        harness.showAndLoad();
        harness.view->viewModel().selectCategory(u"drafts"_s);
        waitForLoad(harness.view->viewModel());
        QTest::mouseClick(harness.view->header()->clearButton(), Qt::LeftButton);
        QCOMPARE(TestSupport::services().drafts().loadDrafts().size(), 0);
        QVERIFY(harness.dialogs.asked.isEmpty());
        QCOMPARE(harness.view->viewModel().selectedCategory(), u"drafts"_s);
        QVERIFY(harness.view->header()->clearButton()->isVisibleTo(harness.view.get()));
        QVERIFY(!harness.view->sidebar()->draftsRow()->isVisibleTo(harness.view.get()));
    }

    // "Clear Cache" in the settings window, over the popup: the drafts row and the drafts
    // list the popup shows go at once, not at the next load.
    void clearCacheEmptiesTheDraftsTheyShow()
    {
        TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-1"_s, u"unsent"_s));
        TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-2"_s, u"unsent too"_s));
        PopupViewHarness harness;
        harness.showAndLoad();
        harness.view->viewModel().selectCategory(u"drafts"_s);
        waitForLoad(harness.view->viewModel());
        QCOMPARE(harness.view->sidebar()->draftsBadge()->text(), u"2"_s);
        QCOMPARE(harness.view->list()->model()->rowCount(), 2);
        // Earlier requests are cleared so the final count covers only what the Clear Cache click
        // caused.
        m_fixture->routes().clearRequests();

        // The settings view is built over the same services as the popup, which is how its Clear
        // Cache reaches the popup's view model.
        SettingsView settings(TestSupport::services(), {});
        settings.show();
        auto *clearCache = settings.findChild<QAbstractButton *>(u"clearCache"_s);
        QVERIFY(clearCache);
        // Clicks the button's centre explicitly, so the press lands inside it.
        QTest::mouseClick(clearCache, Qt::LeftButton, {}, clearCache->rect().center());
        QCOMPARE(harness.view->viewModel().draftCount(), 0);
        QVERIFY(!harness.view->sidebar()->draftsRow()->isVisibleTo(harness.view.get()));
        QCOMPARE(harness.view->list()->model()->rowCount(), 0);
        QCOMPARE(harness.view->viewModel().selectedCategory(), u"drafts"_s);
        QCOMPARE(m_fixture->countRequests("GET", u"/clipboard/items"_s), 0); // no reload was needed
    }

    void headerButtons()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        PopupHeader *header = harness.view->header();
        QCOMPARE(header->settingsButton()->toolTip(), u"Settings"_s);
        QCOMPARE(header->searchButton()->toolTip(), u"Search (Ctrl+F)"_s);
        QCOMPARE(header->refreshButton()->toolTip(), u"Refresh"_s);
        QCOMPARE(header->closeButton()->toolTip(), u"Close (Esc)"_s);
        for (IconButton *button : {header->sidebarButton(), header->settingsButton(), header->searchButton(),
                                   header->refreshButton(), header->closeButton()})
            QCOMPARE(button->size(), QSize(32, 32));

        // Settings and search open through signals on the shared Notifications object, while close
        // goes to the harness, which counts closeCalls.
        QSignalSpy settings(&Notifications::shared(), &Notifications::showSettingsWindow);
        QSignalSpy search(&Notifications::shared(), &Notifications::showSearchWindow);
        QTest::mouseClick(header->settingsButton(), Qt::LeftButton);
        QTest::mouseClick(header->searchButton(), Qt::LeftButton);
        QTest::mouseClick(header->closeButton(), Qt::LeftButton);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(search.count(), 1);
        QCOMPARE(harness.closeCalls, 1);

        // Refresh fetches asynchronously, so the test clears old requests and then waits for at
        // least one new GET.
        m_fixture->routes().clearRequests();
        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(m_fixture->countRequests("GET", u"/clipboard/items"_s) >= 1);
    }

    void listShowsTheFilteredItems()
    {
        // Two server entries, one of them bookmarked, plus one local draft.
        const ClipboardEntry kept = m_fixture->addText(u"kept"_s, true);
        m_fixture->addText(u"plain"_s);
        TestSupport::services().drafts().saveDraft(draftText(u"LOCAL-1"_s, u"unsent"_s));
        PopupViewHarness harness;
        harness.showAndLoad();
        MainViewModel &vm = harness.view->viewModel();
        const auto rows = [&] { return harness.view->list()->model()->rowCount(); };
        // The "all" view lists only the two server entries; the draft is not counted there.
        QCOMPARE(rows(), 2);

        vm.selectCategory(u"bookmarked"_s);
        waitForLoad(vm);
        QCOMPARE(rows(), 1);
        // The signal is emitted directly on the list instead of clicking a row's control.
        Q_EMIT harness.view->list()->toggleBookmarkRequested(kept);
        QCOMPARE(rows(), 0); // unbookmarked in the Important view: gone at once

        vm.selectCategory(u"drafts"_s);
        waitForLoad(vm);
        QCOMPARE(rows(), 1);
        // The drafts view holds only the local draft, identified by its id through IdRole.
        QCOMPARE(harness.view->list()->model()->index(0, 0).data(ClipboardItemModel::IdRole).toString(), u"LOCAL-1"_s);
        vm.clearDrafts();
        QCOMPARE(rows(), 0);

        vm.selectCategory(u"all"_s);
        waitForLoad(vm);
        // Back on "all" both entries are still listed: unbookmarking removed the row from the
        // Important view but kept the entry.
        QCOMPARE(rows(), 2);
    }

    void sidebarTooltips()
    {
        PopupViewHarness harness;
        harness.showAndLoad();
        PopupSidebar *sidebar = harness.view->sidebar();
        QCOMPARE(sidebar->addCategoryButton()->toolTip(), u"Add Category"_s);
        QCOMPARE(sidebar->refreshCategoriesButton()->toolTip(), u"Refresh"_s);
        QCOMPARE(sidebar->reconnectButton()->toolTip(), u"Reconnect"_s);
        // The status label shows the view model's wsStatus text as it is.
        QCOMPARE(sidebar->statusLabel()->text(), harness.view->viewModel().wsStatus());
    }
};

// Runs the tests with faked application parts, the keyring among them.
ZELMIO_TEST_MAIN_WITH(ClipboardPopupViewTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_clipboardpopupview.moc"
