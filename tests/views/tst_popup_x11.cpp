// The history popup on the real X server, driven by a pointer that another X client moves and
// clicks through XTEST, against the dev service: the sidebar's filters, the paste into the window
// that holds the keyboard focus, the hover actions with the "Delete Item" alert, and the retry of
// a capture whose upload failed. The popup is the application's own: the real panel, content,
// accessibility check, key synthesizer, clipboard and clipboard watcher.
#include "PopupViewHarness.h"
#include "platform/XFocusWindow.h"
#include "platform/XTestClient.h"
#include "support/ClipboardRead.h"
#include "support/ServiceFixture.h"

#include "app/ZelmioApp.h"
#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "platform/Pasteboard.h"
#include "services/APIService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "support/Await.h"
#include "support/RawShell.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"
#include "views/ClipboardPopupView.h"
#include "views/components/CategoryRow.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/ClipboardListView.h"
#include "views/components/NavButton.h"
#include "views/components/ThemeManager.h"
#include "views/PopupSidebar.h"
#include "views/PopupWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Target = ClipboardCardView::Target;
using TestSupport::await;

namespace {

const QStringList kCtrlV{u"down Control_L"_s, u"down v+Control"_s, u"up v+Control"_s, u"up Control_L+Control"_s};
// Where the pointer rests between actions: over the bare root window.
const QPoint kRestingPointer{700, 300};

QPoint globalCentre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Clicks a button of an alert as soon as the alert is on screen. The alert runs in the
// application's modal loop, which the click that opened it enters, so the clicking has to be
// done from inside that loop: a timer does it.
class AlertClicker final : public QObject
{
public:
    AlertClicker(XTestClient &pointer, QString title, QString button)
        : m_pointer(pointer)
        , m_title(std::move(title))
        , m_button(std::move(button))
    {
        connect(&m_timer, &QTimer::timeout, this, &AlertClicker::clickWhenShown);
        m_timer.start(10);
    }

    bool clicked() const { return m_clicked; }
    QString message() const { return m_message; }

private:
    void clickWhenShown()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *alert = qobject_cast<QDialog *>(window);
            if (!alert || !alert->isVisible() || alert->windowTitle() != m_title || !alert->windowHandle()
                || !alert->windowHandle()->isExposed())
                continue;
            auto *button = alert->findChild<QPushButton *>(m_button);
            if (!button)
                continue;
            if (const auto *label = alert->findChild<QLabel *>(u"alertMessage"_s))
                m_message = label->text();
            m_timer.stop();
            m_clicked = true;
            m_pointer.click(globalCentre(button));
            return;
        }
    }

    XTestClient &m_pointer;
    QString m_title;
    QString m_button;
    QTimer m_timer;
    bool m_clicked = false;
    QString m_message;
};

} // namespace

class PopupX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void sidebarFiltersChangeTheList();
    void clickedCardIsPastedIntoTheFocusedClient();
    void theSameCardClickedInTwoShowsInARowIsPastedTwice();
    void clickedCardIsPastedIntoTheFocusedApplication_data();
    void clickedCardIsPastedIntoTheFocusedApplication();
    void hoverActionsBookmarkAndDelete();
    void cardUnderTheRestingPointerIsHoveredWhenShown();
    void failedCaptureIsSentAgainFromItsBadge();

private:
    void openPopup();
    ClipboardPopupView &view() const { return *qobject_cast<ClipboardPopupView *>(m_popup->content()); }
    ClipboardListView &list() const { return *view().list(); }

    ClipboardEntry addLink(const QString &url);
    // The rows the list shows, as their contents, top to bottom.
    QStringList listedContents() const;
    QModelIndex rowOf(const QString &id) const;
    std::optional<ClipboardEntry> listedEntry(const QString &id) const;
    // The centre of a part of a row's card, in screen coordinates.
    QPoint globalPointOf(const QModelIndex &row, Target target) const;
    QStringList serviceContents(const QString &filter);
    // The service was asked for a page of items with `filter` in the query (empty: the plain
    // page of "All", without a filter).
    bool listRequested(const QString &filter) const;
    void xclipCopy(const QString &text);
    // The CLIPBOARD selection as another X client reads it.
    QString clipboardSeenByAnotherClient();

    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    AppWindows m_windows;
    XTestClient m_pointer;
    std::unique_ptr<PopupWindow> m_popup;
    std::vector<std::unique_ptr<QProcess>> m_xclips;
    std::unique_ptr<QProcess> m_application; // another application that holds the focus
};

void PopupX11Test::initTestCase()
{
    const bool ready = QGuiApplication::platformName() == u"xcb"_s && m_pointer.isOpen()
                       && !QStandardPaths::findExecutable(u"xclip"_s).isEmpty();
    if (!ready) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the xcb platform, XTEST and xclip (run under make test)");
        QSKIP("needs the xcb platform, XTEST and xclip (run under make test)");
    }
    m_fixture = std::make_unique<TestSupport::ServiceFixture>();
    QVERIFY(TestSupport::services().accessibility().isTrusted());
    m_windows = ZelmioApp::windows(TestSupport::services());
    // Running all along, as after the application's start: it must not capture our own writes.
    TestSupport::services().watcher().setPollInterval(20);
    TestSupport::services().watcher().start();
}

void PopupX11Test::init()
{
    m_fixture->reset();
    m_pointer.movePointer(kRestingPointer);
}

void PopupX11Test::cleanup()
{
    m_popup.reset();
    if (m_application) {
        m_application->kill();
        m_application->waitForFinished(5000);
        m_application.reset();
    }
    m_pointer.movePointer(kRestingPointer);
}

void PopupX11Test::cleanupTestCase()
{
    TestSupport::services().watcher().stop();
    m_popup.reset();
    for (const auto &xclip : m_xclips) {
        if (xclip->state() != QProcess::NotRunning) {
            xclip->kill();
            xclip->waitForFinished(2000);
        }
    }
}

void PopupX11Test::openPopup()
{
    m_popup = std::make_unique<PopupWindow>(TestSupport::services(), m_windows.makePopupContent);
    TestSupport::showPopupPanel(*m_popup);
}

ClipboardEntry PopupX11Test::addLink(const QString &url)
{
    const ClipboardEntry stored = await(TestSupport::services().api().uploadTextItem(
        url, u"url"_s, u"other-device"_s, QDateTime::currentDateTimeUtc()));
    m_fixture->routes().clearRequests();
    return stored;
}

QStringList PopupX11Test::listedContents() const
{
    QStringList contents;
    const QAbstractItemModel *model = list().model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const auto entry = list().cardDelegate().entryAt(model->index(row, 0));
        contents << (entry ? entry->content.value_or(QString()) : QString());
    }
    return contents;
}

QModelIndex PopupX11Test::rowOf(const QString &id) const
{
    const QAbstractItemModel *model = list().model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const auto entry = list().cardDelegate().entryAt(index);
        if (entry && entry->id == id)
            return index;
    }
    return {};
}

std::optional<ClipboardEntry> PopupX11Test::listedEntry(const QString &id) const
{
    return list().cardDelegate().entryAt(rowOf(id));
}

QPoint PopupX11Test::globalPointOf(const QModelIndex &row, Target target) const
{
    const QRect part = list().targetRect(row, target);
    return list().viewport()->mapToGlobal(part.center());
}

QStringList PopupX11Test::serviceContents(const QString &filter)
{
    const ClipboardListResponse page = await(TestSupport::services().api().getClipboardItems(1, 20, filter));
    QStringList contents;
    for (const ClipboardEntry &entry : page.items)
        contents << entry.content.value_or(QString());
    return contents;
}

bool PopupX11Test::listRequested(const QString &filter) const
{
    const auto &requests = m_fixture->service().itemRoutes().requests();
    return std::any_of(requests.cbegin(), requests.cend(), [&filter](const DevItemRoutes::RecordedRequest &request) {
        if (request.method != "GET" || request.path != u"/clipboard/items"_s)
            return false;
        const QStringList fields = request.query.split(u'&');
        if (filter.isEmpty())
            return !request.query.contains(u"bookmarked_only"_s) && !request.query.contains(u"category="_s);
        return fields.contains(filter);
    });
}

void PopupX11Test::xclipCopy(const QString &text)
{
    auto xclip = std::make_unique<QProcess>();
    xclip->start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, u"clipboard"_s});
    QVERIFY(xclip->waitForStarted(5000));
    xclip->write(text.toUtf8());
    xclip->closeWriteChannel();
    m_xclips.push_back(std::move(xclip));
}

QString PopupX11Test::clipboardSeenByAnotherClient()
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    // This process owns the selection: its event loop has to answer xclip's request.
    if (!xclip.waitForStarted(5000)
        || !QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 5000))
        return u"<xclip did not finish>"_s;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

void PopupX11Test::sidebarFiltersChangeTheList()
{
    const QString work = m_fixture->addCategory(u"Work"_s);
    const ClipboardEntry notes = m_fixture->addText(u"Meeting notes for the team"_s);
    addLink(u"https://example.com/docs/getting-started"_s);
    m_fixture->addText(u"A snippet worth keeping"_s, true);
    QVERIFY(m_fixture->routes().addToCategory(notes.id, work));
    openPopup();
    const QStringList everything{u"A snippet worth keeping"_s, u"https://example.com/docs/getting-started"_s,
                                 u"Meeting notes for the team"_s};
    QCOMPARE(listedContents(), everything);
    PopupSidebar &sidebar = *view().sidebar();

    m_pointer.click(globalCentre(sidebar.importantButton()));
    QTRY_VERIFY(listRequested(u"bookmarked_only=true"_s));
    QTRY_COMPARE(listedContents(), QStringList{u"A snippet worth keeping"_s});
    QCOMPARE(view().viewModel().selectedCategory(), u"bookmarked"_s);
    QVERIFY(sidebar.importantButton()->isSelected());
    QTRY_VERIFY(!view().viewModel().isLoading());

    QTRY_COMPARE(sidebar.categoryRows().size(), 1);
    CategoryRow *row = sidebar.categoryRows().constFirst();
    QCOMPARE(row->category().name, u"Work"_s);
    m_pointer.click(globalCentre(row->selectButton()));
    QTRY_VERIFY(listRequested(u"category=Work"_s));
    QTRY_COMPARE(listedContents(), QStringList{u"Meeting notes for the team"_s});
    QCOMPARE(view().viewModel().selectedCategory(), u"Work"_s);
    QTRY_VERIFY(!view().viewModel().isLoading());

    m_fixture->routes().clearRequests();
    m_pointer.click(globalCentre(sidebar.allButton()));
    QTRY_VERIFY(listRequested(QString()));
    QTRY_COMPARE(listedContents(), everything);
    QCOMPARE(view().viewModel().selectedCategory(), u"all"_s);
}

void PopupX11Test::clickedCardIsPastedIntoTheFocusedClient()
{
    m_fixture->addText(u"an older note"_s);
    const ClipboardEntry link = addLink(u"https://example.com/paste/me?ref=popup"_s);
    openPopup();
    XFocusWindow other;
    QVERIFY(other.showFocused());
    QVERIFY(other.hasFocus());

    const QModelIndex row = rowOf(link.id);
    QVERIFY(row.isValid());
    m_pointer.click(globalPointOf(row, Target::Body));

    // Hidden first, then Ctrl+V into the window that kept the focus through the click.
    QCOMPARE(other.waitForKeyEvents(4), kCtrlV);
    QVERIFY(other.hasFocus());
    QVERIFY(!m_popup->isVisible());
    QVERIFY(!m_popup->isActiveWindow());
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, link.content);
    QCOMPARE(clipboardSeenByAnotherClient(), *link.content);

    // The watcher saw the write as the app's own: nothing captured, nothing uploaded.
    QTRY_VERIFY(!TestSupport::services().watcher().isIgnoringNext());
    QCOMPARE(m_fixture->countRequests("POST", u"/clipboard/items"_s), 0);
}

// One paste, the popup shown again at once, and the same spot clicked: a second paste. The two
// clicks come sooner than a double click's interval, as consecutive steps of a fast build click;
// each must still reach the card as a click of its own.
void PopupX11Test::theSameCardClickedInTwoShowsInARowIsPastedTwice()
{
    const ClipboardEntry item = m_fixture->addText(u"pasted twice"_s);
    XFocusWindow other;
    QVERIFY(other.showFocused());
    openPopup();
    const QPoint spot = globalPointOf(rowOf(item.id), Target::Body);
    m_pointer.click(spot);
    QCOMPARE(other.waitForKeyEvents(4), kCtrlV);

    openPopup();
    QCOMPARE(globalPointOf(rowOf(item.id), Target::Body), spot);
    m_pointer.click(spot);
    QCOMPARE(other.waitForKeyEvents(8), kCtrlV + kCtrlV);
    QVERIFY(other.hasFocus());
}

void PopupX11Test::clickedCardIsPastedIntoTheFocusedApplication_data()
{
    QTest::addColumn<QString>("application");
    QTest::newRow("a terminal (xterm)") << u"xterm"_s;
    QTest::newRow("a Qt text field") << u"text field"_s;
}

// A real application in front, typed into as a person would: the card's text arrives as its
// input, whether it pastes on Ctrl+V or, as a terminal, on Shift+Insert.
void PopupX11Test::clickedCardIsPastedIntoTheFocusedApplication()
{
    QFETCH(QString, application);
    const QString text = u"echo $HOME 'pasted' & done #42"_s;
    const ClipboardEntry item = m_fixture->addText(text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = dir.filePath(u"received"_s);
    const QString ready = dir.filePath(u"ready"_s);
    const QString title = u"paste target "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);

    m_application = std::make_unique<QProcess>();
    m_application->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (application == u"xterm") {
        const QString xterm = QStandardPaths::findExecutable(u"xterm"_s);
        if (xterm.isEmpty())
            QFAIL("needs xterm (scripts/install-deps installs it)");
        m_application->start(xterm, QStringList{u"-title"_s, title, u"-e"_s}
                                        + TestSupport::rawShellReceiving(text, ready, received));
    } else {
        m_application->start(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u"/tests/platform/text_field_peer"_s,
                             {title, received});
        QFile(ready).open(QIODevice::WriteOnly);
    }
    QVERIFY(m_application->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_pointer.focusWindowTitled(title), 10000);

    openPopup();
    const QModelIndex row = rowOf(item.id);
    QVERIFY(row.isValid());
    m_pointer.click(globalPointOf(row, Target::Body));

    const auto contents = [&received] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(contents(), text, 10000);
    QVERIFY(!m_popup->isVisible());
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, text);
}

void PopupX11Test::hoverActionsBookmarkAndDelete()
{
    const ClipboardEntry kept = m_fixture->addText(u"stays on the service"_s);
    const ClipboardEntry item = m_fixture->addText(u"bookmarked, then deleted"_s);
    openPopup();
    QModelIndex row = rowOf(item.id);
    QVERIFY(row.isValid());

    // Over the card, its age and buttons fade in; the other card stays as it was.
    m_pointer.movePointer(globalPointOf(row, Target::Body));
    QTRY_COMPARE(list().hoverOf(row), 1.0);
    QCOMPARE(list().hoverOf(rowOf(kept.id)), 0.0);
    const bool wasDark = ThemeManager::shared().isDarkMode();
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        TestSupport::saveScreenshot(m_popup.get(), dark ? u"popup_x11_hover_dark"_s : u"popup_x11_hover_light"_s);
    }
    ThemeManager::shared().setIsDarkMode(wasDark);

    m_pointer.click(globalPointOf(row, Target::ToggleBookmark));
    QTRY_VERIFY(listedEntry(item.id) && listedEntry(item.id)->isBookmarked);
    QTRY_COMPARE(serviceContents(u"bookmarked"_s), QStringList{u"bookmarked, then deleted"_s});
    QCOMPARE(m_fixture->countRequests("PATCH", u"/clipboard/items/"_s + item.id + u"/bookmark"_s), 1);

    // The bookmark's new label moved the buttons: the delete button's place is read again.
    row = rowOf(item.id);
    AlertClicker alert(m_pointer, u"Delete Item"_s, u"Delete"_s);
    m_pointer.click(globalPointOf(row, Target::Delete));
    QTRY_VERIFY(alert.clicked());
    QCOMPARE(alert.message(), u"Are you sure you want to delete this item? This action cannot be undone."_s);
    QTRY_VERIFY(!rowOf(item.id).isValid());
    QCOMPARE(listedContents(), QStringList{u"stays on the service"_s});
    QCOMPARE(m_fixture->countRequests("DELETE", u"/clipboard/items/"_s + item.id), 1);
    QCOMPARE(serviceContents(u"all"_s), QStringList{u"stays on the service"_s});
}

void PopupX11Test::cardUnderTheRestingPointerIsHoveredWhenShown()
{
    const ClipboardEntry item = m_fixture->addText(u"under the pointer"_s);
    openPopup();
    const QPoint cardCentre = globalPointOf(rowOf(item.id), Target::Body);
    m_popup->hidePopup();

    // The pointer goes there while the popup is hidden and rests: the popup (the hotkey shows
    // it again) comes on screen under it, and no motion follows.
    m_pointer.movePointer(cardCentre);
    m_popup->showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(m_popup.get()));
    TestSupport::waitForLoad(view().viewModel());
    QTRY_COMPARE(list().hoverOf(rowOf(item.id)), 1.0);
}

void PopupX11Test::failedCaptureIsSentAgainFromItsBadge()
{
    openPopup();
    QVERIFY(listedContents().isEmpty());
    MainViewModel &viewModel = view().viewModel();

    // Copied in another application while the service refuses the upload: a draft.
    const QString text = u"copied while the service was down "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_fixture->routes().forceNextStatus(DevItemRoutes::Route::UploadItem, 500);
    xclipCopy(text);
    QTRY_COMPARE(listedContents(), QStringList{text});
    const QString localId = list().cardDelegate().entryAt(list().model()->index(0, 0))->id;
    QTRY_VERIFY(listedEntry(localId) && listedEntry(localId)->uploadFailed);
    QCOMPARE(TestSupport::services().drafts().loadDrafts().size(), 1);
    QVERIFY(serviceContents(u"all"_s).isEmpty());

    m_fixture->routes().clearRequests();
    m_pointer.click(globalPointOf(rowOf(localId), Target::Retry));
    QTRY_VERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
    QCOMPARE(m_fixture->countRequests("POST", u"/clipboard/items"_s), 1);
    QCOMPARE(viewModel.draftCount(), 0);
    QCOMPARE(serviceContents(u"all"_s), QStringList{text});
    // The row now stands for the service's item, without a badge.
    QCOMPARE(listedContents(), QStringList{text});
    const auto sent = list().cardDelegate().entryAt(list().model()->index(0, 0));
    QVERIFY(sent && !sent->uploadFailed && !sent->isUploading);
    QVERIFY(sent->id != localId);
}

ZELMIO_TEST_MAIN_WITH(PopupX11Test, TestSupport::fakeParts({.keyring = true}))
#include "tst_popup_x11.moc"
