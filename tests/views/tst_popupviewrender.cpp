/*
 * Renders the popup and its alerts in both themes and checks pixels in grabs of them: the frame,
 * the title, the drafts badge, an image draft, the offline banner, dialog colours, theme repaints
 * and the status dot's glow. It also checks how real alert windows behave: the modal loop, Return
 * pressing the default button, and a resize grip with no drag gesture. The popup is hosted in a
 * PopupWindow built from the test's own AppServices with desktop fakes, while the view inside uses
 * the shared test services and a ScriptedDialogs runner. addFixedItems seeds the ServiceFixture
 * with fixed categories, items and a draft. cleanup returns to dark mode after each test, so a
 * light row does not leak into the next.
 */
#include "PopupViewHarness.h"
#include "support/ServiceFixture.h"

#include "services/APIError.h"
#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/BackgroundTask.h"
#include "viewmodels/ErrorText.h"
#include "viewmodels/MainViewModel.h"
#include "views/ClipboardPopupView.h"
#include "views/components/ResizeGripView.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/OfflineBanner.h"
#include "views/PopupHeader.h"
#include "views/PopupSidebar.h"
#include "views/PopupToast.h"
#include "views/PopupWindow.h"

#include "views/components/ModalLoop.h"
#include "views/PopupDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QTest>

#include <memory>

// Registered so data rows can carry a whole PopupDialog as a column.
Q_DECLARE_METATYPE(PopupDialog)

using namespace Qt::StringLiterals;
using TestSupport::containsColor;
using TestSupport::pixelAt;
using TestSupport::waitForLoad;

namespace {

// A text entry with a local id and uploadFailed set; saved as a draft, it gives the drafts badge
// something to count.
ClipboardEntry draftText()
{
    ClipboardEntry entry;
    entry.id = u"LOCAL-1"_s;
    entry.contentType = u"text"_s;
    entry.content = u"a draft that failed to upload"_s;
    entry.createdAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
    entry.uploadFailed = true;
    return entry;
}

// Used both in screenshot file names and in data row names.
QString themeName(bool dark)
{
    return dark ? u"dark"_s : u"light"_s;
}

} // namespace

class PopupViewRenderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    // The popup pastes through fakes, never into a real window.
    TestSupport::DesktopFakes m_fakes;
    // Built when the test object is made, from m_fakes with the browser and keyring parts; only
    // the hosting PopupWindow uses it.
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});

    // Two categories, one image and three texts, which makes the four list items that wholePopup
    // expects, plus one draft kept outside that list.
    void addFixedItems()
    {
        m_fixture->addCategory(u"Work"_s);
        m_fixture->addCategory(u"Recipes"_s);
        m_fixture->addImage(QColor(0x3D, 0x8B, 0xFD));
        m_fixture->addText(u"https://example.com/docs/getting-started"_s, true);
        m_fixture->addText(u"<b>not bold</b> — service text is shown as typed"_s);
        m_fixture->addText(u"Meeting notes: ship the popup view, then review the cards."_s);
        TestSupport::services().drafts().saveDraft(draftText());
    }

    // The popup hosted in its panel, as the application shows it.
    std::unique_ptr<PopupWindow> hostedPopup(ClipboardPopupView *&view, TestSupport::ScriptedDialogs &dialogs)
    {
        // The PopupWindow calls this factory to make its content. The factory stores the new view
        // in the caller's pointer, routes its dialogs to the scripted runner and sets the original
        // download wait to zero. It captures view and dialogs by reference, so they are declared
        // before the window and outlive it.
        auto window = std::make_unique<PopupWindow>(*m_services, [&](std::function<void()> onClose) {
            view = new ClipboardPopupView(TestSupport::services(), std::move(onClose));
            view->setDialogRunner(dialogs.runner());
            view->viewModel().setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
            return view;
        });
        // A 1 ms width animation lets width changes settle almost at once.
        window->setWidthAnimationDuration(1);
        window->resize(PopupWindow::kDefaultSize);
        return window;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<TestSupport::ServiceFixture>(); }
    void init()
    {
        m_fixture->reset();
        QFile::remove(TestSupport::services().settings().settingsFilePath());
    }
    // Runs after each test function, including failed ones, so a light-theme row never leaves the
    // next test in light mode.
    void cleanup() { ThemeManager::shared().setIsDarkMode(true); }
    void cleanupTestCase() { m_fixture.reset(); }

    void wholePopup_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("sidebar");
        QTest::newRow("dark") << true << true;
        QTest::newRow("light") << false << true;
        QTest::newRow("dark, sidebar hidden") << true << false;
        QTest::newRow("light, sidebar hidden") << false << false;
    }

    void wholePopup()
    {
        QFETCH(bool, dark);
        QFETCH(bool, sidebar);
        ThemeManager::shared().setIsDarkMode(dark);
        TestSupport::services().settings().update([&](AppSettings &settings) { settings.sidebarVisible = sidebar; });
        addFixedItems();
        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        auto window = hostedPopup(view, dialogs);
        // Without the sidebar, the window is narrowed by the sidebar's width, as the popup is
        // shown without it.
        if (!sidebar)
            window->resize(PopupWindow::kDefaultSize - QSize(PopupSidebar::kWidth, 0));
        window->showPopup();
        waitForLoad(view->viewModel());
        // The image and three texts; categories and the draft are not list items.
        QCOMPARE(view->viewModel().items()->size(), 4);

        const QImage shot = TestSupport::saveScreenshot(
            window.get(), u"popup_%1%2"_s.arg(themeName(dark), sidebar ? QString() : u"_nosidebar"_s));
        const Theme theme = Theme::forDarkMode(dark);
        // The view's top-left in window coordinates, since the screenshot is of the whole window.
        const QPoint origin = view->mapTo(window.get(), QPoint(0, 0));
        const int h = view->height();

        // The frame: clear outside the round corner, the border stroke on the edge, the
        // window background inside.
        QCOMPARE(pixelAt(shot, origin).alpha(), 0);
        // Pixels at mid-height on the left and right edges are the border stroke; 4 px in and 60
        // px above the bottom is the background.
        QCOMPARE(pixelAt(shot, origin + QPoint(0, h / 2)), theme.border);
        QCOMPARE(pixelAt(shot, origin + QPoint(view->width() - 1, h / 2)), theme.border);
        QCOMPARE(pixelAt(shot, origin + QPoint(4, h - 60)), theme.windowBackground);

        // The title sits in the sidebar when it is shown, otherwise in the header; its area must
        // hold the accent colour within a tolerance of 6.
        QWidget *title = sidebar ? view->sidebar()->title() : view->header()->title();
        QVERIFY(title->isVisible());
        const QRect titleArea(title->mapTo(window.get(), QPoint(0, 0)), title->size());
        QVERIFY(containsColor(shot, theme.accent, 6, titleArea));
        if (sidebar) {
            QWidget *badge = view->sidebar()->draftsBadge();
            const QRect badgeArea(badge->mapTo(window.get(), QPoint(0, 0)), badge->size());
            // One pixel below the badge's top, at its centre, is the danger colour, with white
            // text somewhere inside it.
            QCOMPARE(pixelAt(shot, badgeArea.topLeft() + QPoint(badge->width() / 2, 1)), theme.danger);
            QVERIFY(containsColor(shot, Qt::white, 6, badgeArea));
        }
    }

    // An image draft shows the capture's own picture under "Drafts", as its row did before the
    // upload failed.
    void imageDraftShowsItsPicture()
    {
        ClipboardEntry draft;
        draft.id = u"5E5E5E5E-0000-1111-2222-333344445555"_s;
        draft.contentType = u"image"_s;
        draft.createdAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
        draft.uploadFailed = true;
        const QColor picture(0xE0, 0x40, 0x90);
        // The picture file is written before saveDraft, at the path DraftManager gives for this
        // id, so the draft has its picture when it loads.
        QFile file(*DraftManager::picturePath(draft.id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TestSupport::ServiceFixture::pngBytes(picture, {120, 80}));
        file.close();
        TestSupport::services().drafts().saveDraft(draft);

        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        auto window = hostedPopup(view, dialogs);
        window->showPopup();
        waitForLoad(view->viewModel());
        // Switching to the drafts category starts another load, hence the second wait.
        view->viewModel().selectCategory(u"drafts"_s);
        waitForLoad(view->viewModel());
        TestSupport::RenderingSettled settled(window.get());
        // Polled until the window's rendering has settled, before looking for the picture's colour
        // in a fresh grab.
        QTRY_VERIFY(settled());
        QTRY_VERIFY(containsColor(window->grab().toImage(), picture, 6));
        TestSupport::saveScreenshot(window.get(), u"popup_image_draft"_s);
        // Drafts and the picture file are removed so no later test finds this draft.
        TestSupport::services().drafts().clearAllDrafts();
        QVERIFY(file.remove());
    }

    void offlineBanner_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void offlineBanner()
    {
        QFETCH(bool, dark);
        ThemeManager::shared().setIsDarkMode(dark);
        addFixedItems();
        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        // The failing refresh also opens the network error alert; OK answers it, and the count is
        // checked below.
        dialogs.answer(u"OK"_s);
        auto window = hostedPopup(view, dialogs);
        window->showPopup();
        waitForLoad(view->viewModel());
        // The cache file must exist first, so the failure leaves cached data on show and the
        // banner appears.
        QTRY_VERIFY(QFile::exists(TestSupport::services().localCache().filePath()));
        m_fixture->routes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
        BackgroundTask::start(view->viewModel().refresh(), u"test"_s);
        QTRY_VERIFY(view->offlineBanner()->isVisible());
        QTRY_COMPARE(dialogs.asked.size(), 1);

        const QImage shot = TestSupport::saveScreenshot(window.get(), u"popup_offline_%1"_s.arg(themeName(dark)));
        QWidget *banner = view->offlineBanner();
        const QRect area(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
        // At mid-height, 16 + 2 px in from the banner's left is its background colour, and the
        // orange appears somewhere inside.
        QCOMPARE(pixelAt(shot, area.topLeft() + QPoint(16 + 2, area.height() / 2)).rgb(), OfflineBanner::kBackground.rgb());
        QVERIFY(containsColor(shot, OfflineBanner::kOrange, 8, area));
    }

    void dialogs_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void dialogs()
    {
        QFETCH(bool, dark);
        ThemeManager::shared().setIsDarkMode(dark);
        // Each dialog comes from its own factory and is paired with the name used for its
        // screenshot; the network error is built from the user text of an unauthorized APIError.
        const QList<QPair<QString, PopupDialog>> dialogs{
            {u"network_error"_s,
             PopupDialog::networkError(ErrorText::forUser(std::make_exception_ptr(APIError::unauthorized())))},
            {u"new_category"_s, PopupDialog::newCategory(QString())},
            {u"delete_category"_s, PopupDialog::deleteCategory(u"Work"_s)},
            {u"delete_item"_s, PopupDialog::deleteItem(false)},
        };
        for (const auto &[name, dialog] : dialogs) {
            // createWindow's result is owned here; adjustSize gives it its natural size before the
            // grab.
            std::unique_ptr<QDialog> window(PopupDialog::createWindow(dialog));
            window->adjustSize();
            const QImage shot = TestSupport::saveScreenshot(window.get(), u"popup_alert_%1_%2"_s.arg(name, themeName(dark)));
            // The pixel 2 px in from the corner is the theme's window background, and the accent
            // colour appears somewhere in the window.
            QCOMPARE(pixelAt(shot, QPoint(2, 2)), Theme::forDarkMode(dark).windowBackground);
            QVERIFY(containsColor(shot, Theme::forDarkMode(dark).accent));
        }
    }

    // The application's own runner: a real window in the modal loop, answered by a click.
    void realAlertRunsInTheModalLoop()
    {
        // -1 stays if the timer never ran inside the dialog, so the check on it fails.
        int depthWhileOpen = -1;
        // runModal blocks, so this zero-delay timer fires inside its loop: it finds the visible
        // alert, types a name and clicks Save.
        QTimer::singleShot(0, this, [&] {
            depthWhileOpen = ModalLoop::depth();
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *alert = qobject_cast<QDialog *>(top);
                if (!alert || !alert->isVisible())
                    continue;
                alert->findChild<QLineEdit *>()->setText(u"Typed"_s);
                alert->findChild<QPushButton *>(u"Save"_s)->click();
            }
        });
        const PopupDialog dialog = PopupDialog::newCategory(QString());
        const PopupDialog::Answer answer = PopupDialog::runModal(dialog, nullptr);
        // The modal loop is one level deep while the alert is open and back to zero after it
        // returns.
        QCOMPARE(depthWhileOpen, 1);
        QCOMPARE(ModalLoop::depth(), 0);
        QCOMPARE(dialog.buttonTitle(answer), u"Save"_s);
        QCOMPARE(answer.text, u"Typed"_s);

        // The second round closes the alert with reject, as Escape or the close button would.
        QTimer::singleShot(0, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *alert = qobject_cast<QDialog *>(top); alert && alert->isVisible())
                    alert->reject(); // Escape or the window's close
            }
        });
        const PopupDialog::Answer dismissed = PopupDialog::runModal(PopupDialog::deleteItem(true), nullptr);
        // A rejected alert answers with button 0, the first in the row, which for deleteItem is
        // Cancel.
        QCOMPARE(dismissed.button, 0);
    }

    // Return answers an alert as its default button would be clicked: "Save" with the typed
    // name, the lone "OK"; a destructive "Delete" is never pressed by Return.
    void returnPressesTheDefaultButton_data()
    {
        QTest::addColumn<PopupDialog>("dialog");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new category") << PopupDialog::newCategory(QString()) << u"Save"_s;
        QTest::newRow("network error") << PopupDialog::networkError(u"Connection refused"_s) << u"OK"_s;
        // An empty expected title means Return must not press any button.
        QTest::newRow("delete category") << PopupDialog::deleteCategory(u"Work"_s) << QString();
        QTest::newRow("delete item") << PopupDialog::deleteItem(false) << QString();
    }

    void returnPressesTheDefaultButton()
    {
        QFETCH(PopupDialog, dialog);
        QFETCH(QString, expected);
        bool stillOpenAfterReturn = false;
        QTimer::singleShot(0, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *alert = qobject_cast<QDialog *>(top);
                if (!alert || !alert->isVisible())
                    continue;
                // Return goes to the line edit when there is one, after the name is typed,
                // otherwise to the dialog itself.
                QWidget *target = alert;
                if (auto *field = alert->findChild<QLineEdit *>()) {
                    QTest::keyClicks(field, u"Personal"_s);
                    target = field;
                }
                QTest::keyClick(target, Qt::Key_Return);
                // Records whether Return left the alert open, then rejects it so runModal returns.
                stillOpenAfterReturn = alert->isVisible();
                if (stillOpenAfterReturn)
                    alert->reject();
            }
        });
        const PopupDialog::Answer answer = PopupDialog::runModal(dialog, nullptr);
        // The alert stays open exactly when no default button is expected.
        QCOMPARE(stillOpenAfterReturn, expected.isEmpty());
        if (expected.isEmpty()) {
            // Then the answer is the cancel button from the reject above.
            QCOMPARE(answer.button, dialog.cancelButton());
            return;
        }
        QCOMPARE(dialog.buttonTitle(answer), expected);
        if (dialog.textPlaceholder)
            QCOMPARE(answer.text, u"Personal"_s);
    }

    // The grip is only a mark: dragging it leaves the window's size alone (its edges resize it).
    void gripHasNoGesture()
    {
        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        auto window = hostedPopup(view, dialogs);
        window->showPopup();
        waitForLoad(view->viewModel());
        ResizeGripView *grip = view->resizeGrip();
        QCOMPARE(grip->toolTip(), u"拖动调整窗口大小"_s);
        QCOMPARE(grip->size(), QSize(14, 14));
        // QRect::bottomRight is inclusive, hence the +1: the 14 by 14 grip ends 4 px in from the
        // view's bottom-right corner.
        QCOMPARE(grip->geometry().bottomRight() + QPoint(1, 1), QPoint(view->width() - 4, view->height() - 4));

        const QSize before = window->size();
        // Builds mouse events at the grip's local point (7, 7) with the global position moved by
        // the drag offset, and sends them straight to the grip.
        const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
            const QPointF local(7, 7);
            QMouseEvent event(type, local, grip->mapToGlobal(local) + offset, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(grip, &event);
        };
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
        send(QEvent::MouseMove, {40, 30}, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {40, 30}, Qt::NoButton);
        // A press, a 40 by 30 move and a release leave the window's size as it was.
        QCOMPARE(window->size(), before);
    }

    // A destructive action is drawn in the danger colour and never answers Return.
    void deleteIsDrawnInTheDangerColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<PopupDialog>("dialog");
        // One row per theme for each of the two delete confirmations.
        for (bool dark : {true, false}) {
            const QString theme = themeName(dark);
            QTest::newRow(qPrintable(u"delete category, "_s + theme)) << dark << PopupDialog::deleteCategory(u"Work"_s);
            QTest::newRow(qPrintable(u"delete item, "_s + theme)) << dark << PopupDialog::deleteItem(true);
        }
    }

    void deleteIsDrawnInTheDangerColour()
    {
        QFETCH(bool, dark);
        QFETCH(PopupDialog, dialog);
        ThemeManager::shared().setIsDarkMode(dark);
        std::unique_ptr<QDialog> window(PopupDialog::createWindow(dialog));
        window->adjustSize();
        auto *button = window->findChild<QPushButton *>(u"Delete"_s);
        QVERIFY(button);
        // Not the default, so Return never presses it.
        QVERIFY(!button->isDefault());
        const QImage shot = window->grab().toImage();
        // 4 px in from the button's left edge, at mid-height, must be the theme's danger colour.
        const QPoint inside = button->mapTo(window.get(), QPoint(4, button->height() / 2));
        QCOMPARE(pixelAt(shot, inside).rgb(), Theme::forDarkMode(dark).danger.rgb());
    }

    void themeChangeRepaintsTheFrame()
    {
        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        auto window = hostedPopup(view, dialogs);
        window->showPopup();
        waitForLoad(view->viewModel());
        // Light then dark, ending in the dark mode cleanup would set; each grab follows its switch
        // with no new show, so it shows the repaint.
        for (bool dark : {false, true}) {
            ThemeManager::shared().setIsDarkMode(dark);
            const QImage shot = view->grab().toImage();
            QCOMPARE(pixelAt(shot, QPoint(4, view->height() - 60)), Theme::forDarkMode(dark).windowBackground);
            QCOMPARE(pixelAt(shot, QPoint(0, view->height() / 2)), Theme::forDarkMode(dark).border);
        }
    }

    // A graphics effect renders its widget through Qt's pixmap cache, whose upkeep timer then
    // wakes the hidden app 30 and 40 s after each show: the popup draws every glow and fade
    // itself, the status dot's glow and the toast's fade included.
    void nothingDrawsThroughAGraphicsEffect()
    {
        ClipboardPopupView *view = nullptr;
        TestSupport::ScriptedDialogs dialogs;
        auto window = hostedPopup(view, dialogs);
        window->showPopup();
        waitForLoad(view->viewModel());
        // The toast is presented so that its fade is among the widgets checked.
        view->toast()->present(u"Copied"_s);
        QStringList drawnThroughAnEffect;
        // Names the class of each child widget that has a graphics effect; the list must stay
        // empty.
        for (const QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->graphicsEffect())
                drawnThroughAnEffect << QString::fromLatin1(widget->metaObject()->className());
        }
        QCOMPARE(drawnThroughAnEffect, QStringList());

        // The dot still glows: its colour in the middle, and 2 px beyond its 8 px circle a
        // blend of that colour into the sidebar, which fades out before 5 px.
        const QImage shot = window->grab().toImage();
        const QWidget *dot = view->sidebar()->statusDot();
        // A point near the middle of the dot, which must be the view model's status colour.
        const QPoint centre = dot->mapTo(window.get(), dot->rect().center() + QPoint(1, 1));
        const QColor colour = view->viewModel().wsStatusColor();
        QCOMPARE(pixelAt(shot, centre).rgb(), colour.rgb());
        // 9 px to the right lies beyond the glow and is taken as the sidebar colour; 6 px to the
        // right lies in the glow and must differ from both.
        const QColor sidebar = pixelAt(shot, centre + QPoint(9, 0));
        const QColor glow = pixelAt(shot, centre + QPoint(6, 0));
        QVERIFY2(glow != sidebar && glow.rgb() != colour.rgb(), qPrintable(glow.name()));
        // 9 px below is also plain sidebar, so the glow ends within that distance downward as
        // well.
        QCOMPARE(pixelAt(shot, centre + QPoint(0, 9)), sidebar);
    }
};

ZELMIO_TEST_MAIN(PopupViewRenderTest)
#include "tst_popupviewrender.moc"
