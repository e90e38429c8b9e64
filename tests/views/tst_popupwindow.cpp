/*
 * Tests the popup panel that holds the clipboard history. The tests cover how it restores and
 * saves its frame under the QSettings key "PopupWindowFrame", how it widens and narrows when its
 * sidebar toggles, and how it takes always-on-top from settings and from a notification. They also
 * cover pasting into the focused application with the right keystroke, and resizing by its own
 * edges without a window frame. Qt Test runs init before each test function, so each test starts
 * with no saved frame, no settings file and fresh AppServices over the fakes. Every window comes
 * from makeWindow, which removes the paste delay and shortens the width animation so the QTRY
 * waits end quickly.
 */
#include "core/Notifications.h"
#include "services/SettingsManager.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/ClipboardPopupView.h"
#include "views/PopupWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <QScreen>
#include <QSettings>

#include <memory>

// Lets the data tables and QFETCH carry an optional selection text, where no value means the
// selection was never written.
Q_DECLARE_METATYPE(std::optional<QString>)

using TestSupport::FakeAccessibility;
using TestSupport::FakeKeySynthesizer;

namespace {

// Default panel content: the close callback is ignored and a fixed label stands in for the
// history.
QWidget *plainContent(std::function<void()>)
{
    return new QLabel(QStringLiteral("history"));
}

// The primary screen's geometry without docks and panels; the default frame is placed inside it.
QRect usableScreen()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class PopupWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void savedFrame_data();
    void savedFrame();
    void frameRoundTrip();
    void widthChanges_data();
    void widthChanges();
    void sidebarToggleOfItsContentChangesTheWidth();
    void alwaysOnTopFromSettingsAndNotification();
    void pasteWhenTrusted();
    void pasteWhenNotTrusted();
    void shortcutFollowsTheFocusedWindow_data();
    void shortcutFollowsTheFocusedWindow();
    void terminalIsTypedIntoOnceTheSelectionIsServed();
    void closeActionHidesAndSaves();
    void edgesResizeTheFramelessPanel_data();
    void edgesResizeTheFramelessPanel();

private:
    std::unique_ptr<PopupWindow> makeWindow(const PopupWindow::ContentFactory &content = plainContent);

    // Made anew for each test, with fake desktop pieces.
    TestSupport::DesktopFakes m_fakes;
    std::unique_ptr<AppServices> m_services;
};

void PopupWindowTest::init()
{
    // Removes any frame an earlier test saved, so only rows that store one start with a frame.
    QSettings().remove(QStringLiteral("PopupWindowFrame"));
    // Without the settings file a new window starts from what the settings give when nothing is
    // stored; alwaysOnTopFromSettingsAndNotification relies on this.
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    m_services.reset(); // before the next is built: the one alive is the innermost
    m_services = TestSupport::makeAppServices(m_fakes, {.clipboard = true, .browser = true});
}

std::unique_ptr<PopupWindow> PopupWindowTest::makeWindow(const PopupWindow::ContentFactory &content)
{
    auto window = std::make_unique<PopupWindow>(*m_services, content);
    // A zero paste delay lets the keystrokes follow the hide without a pause.
    window->setPasteDelay(std::chrono::milliseconds(0));
    // A 1 ms width animation ends almost at once, so QTRY_COMPARE on the width does not wait long.
    window->setWidthAnimationDuration(1);
    return window;
}

void PopupWindowTest::savedFrame_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid = nothing stored
    QTest::addColumn<QRect>("expected");

    const QRect usable = usableScreen();
    // The default frame is 520 x 500, 20 px in from the usable area's right and bottom.
    // QRect::right() is left + width - 1, hence the + 1. On a 1920 x 1080 area at the origin this
    // gives x = 1920 - 540 = 1380 and y = 1080 - 520 = 560.
    const QRect corner(usable.right() + 1 - 520 - 20, usable.bottom() + 1 - 500 - 20, 520, 500);
    // Builds a stored frame as a map with x, y and width, adding height only when one is given, so
    // a row can leave it out.
    auto frame = [](QVariant x, QVariant y, QVariant w, QVariant h) {
        QVariantMap map{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), w}};
        if (h.isValid())
            map.insert(QStringLiteral("height"), h);
        return QVariant(map);
    };
    QTest::newRow("nothing saved") << QVariant() << corner;
    QTest::newRow("saved") << frame(10.0, 20.0, 400.0, 350.0) << QRect(10, 20, 400, 350);
    // A saved width above 800 is kept as stored; loading does not cap it.
    QTest::newRow("widened by the sidebar beyond 800") << frame(10.0, 20.0, 900.0, 350.0) << QRect(10, 20, 900, 350);
    // A frame without a height is rejected as a whole, and the default corner frame is used.
    QTest::newRow("no height") << frame(10.0, 20.0, 400.0, QVariant()) << corner;
    // A number stored as text is not accepted for x, so the whole frame falls back to the default.
    QTest::newRow("text number") << frame(QStringLiteral("10"), 20.0, 400.0, 350.0) << corner;
    QTest::newRow("not a dictionary") << QVariant(QStringLiteral("10,20,400,350")) << corner;
    // A position on no screen is dropped, but its size is kept and placed the same 20 px in from
    // the corner: 450 x 420 here.
    QTest::newRow("off every screen keeps its size")
        << frame(-5000.0, -5000.0, 450.0, 420.0)
        << QRect(usable.right() + 1 - 450 - 20, usable.bottom() + 1 - 420 - 20, 450, 420);
}

void PopupWindowTest::savedFrame()
{
    QFETCH(QVariant, stored);
    QFETCH(QRect, expected);
    // An invalid value writes nothing, which is how the "nothing saved" row tests the absence of a
    // frame.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("PopupWindowFrame"), stored);
    const auto window = makeWindow();
    // Checked straight after construction, before any show: the saved frame is applied when the
    // window is built.
    QCOMPARE(window->geometry(), expected);
}

void PopupWindowTest::frameRoundTrip()
{
    {
        // The inner scope destroys this window before the next is made, so the frame can only
        // reach the second window through what hidePopup saved.
        const auto window = makeWindow();
        window->showPopup();
        window->setGeometry(30, 40, 610, 480);
        window->hidePopup();
        QVERIFY(!window->isVisible());
    }
    const auto again = makeWindow();
    QCOMPARE(again->geometry(), QRect(30, 40, 610, 480));
}

void PopupWindowTest::widthChanges_data()
{
    QTest::addColumn<int>("startWidth");
    QTest::addColumn<double>("change");
    QTest::addColumn<int>("endWidth");
    QTest::addColumn<QString>("logLine");

    // 380 + 140 = 520, logged with one decimal place.
    QTest::newRow("show sidebar") << 380 << 140.0 << 520 << "Adjusted window width by 140.0, new width: 520.0";
    QTest::newRow("hide sidebar") << 520 << -140.0 << 380 << "Adjusted window width by -140.0, new width: 380.0";
    // 400 - 140 = 260 is below the minimum, so the width stops at 380, and the log names 380 as
    // the new width.
    QTest::newRow("never below minimum") << 400 << -140.0 << 380 << "Adjusted window width by -140.0, new width: 380.0";
    // 760 + 140 = 900: nothing caps the width on the way up.
    QTest::newRow("no upper bound") << 760 << 140.0 << 900 << "Adjusted window width by 140.0, new width: 900.0";
}

void PopupWindowTest::widthChanges()
{
    QFETCH(int, startWidth);
    QFETCH(double, change);
    QFETCH(int, endWidth);
    QFETCH(QString, logLine);
    TestSupport::LogCapture log;
    const auto window = makeWindow();
    window->setGeometry(50, 60, startWidth, 400);
    window->showPopup();
    window->handleAdjustWindowWidth(change);
    // The log line is written during handleAdjustWindowWidth, so it is there before the animation
    // ends.
    QVERIFY(log.contains(QStringLiteral("⚡️ [PopupWindow] ") + logLine));
    // QTRY because the width reaches its end through the animation.
    QTRY_COMPARE(window->width(), endWidth);
    // Only the right edge moves; position and height are unchanged.
    QCOMPARE(window->pos(), QPoint(50, 60)); // the left edge stays
    QCOMPARE(window->height(), 400);
}

// The history view asks the panel that holds it, and only that one, for the sidebar's width.
void PopupWindowTest::sidebarToggleOfItsContentChangesTheWidth()
{
    // The history view is built over the shared TestSupport services, and its close callback is
    // passed on unchanged.
    const auto historyView = [](std::function<void()> onClose) -> QWidget * {
        return new ClipboardPopupView(TestSupport::services(), std::move(onClose));
    };
    const auto window = makeWindow(historyView);
    // A second panel with the same kind of content shows that the toggle reaches only the panel
    // holding the view.
    const auto other = makeWindow(historyView);
    window->setGeometry(50, 60, 520, 400);
    other->setGeometry(50, 60, 520, 400);
    auto *view = qobject_cast<ClipboardPopupView *>(window->content());
    QVERIFY(view);
    TestSupport::LogCapture log;
    view->toggleSidebar();
    // Exactly one matching line: only one panel adjusted its width, by -140 from 520 to 380.
    QCOMPARE(log.lines().filter(QStringLiteral("Adjusted window width by -140.0, new width: 380.0")).size(), 1);
    QTRY_COMPARE(window->width(), 380);
    QCOMPARE(other->width(), 520);
}

void PopupWindowTest::alwaysOnTopFromSettingsAndNotification()
{
    // Stored before the window exists, so the constructor reads false.
    TestSupport::services().settings().update([](AppSettings &s) { s.alwaysOnTop = false; });
    const auto window = makeWindow();
    QVERIFY(!window->isAlwaysOnTop());
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    window->showPopup();

    // The notification switches the flag on an open window at runtime.
    Q_EMIT Notifications::shared().alwaysOnTopChanged(true);
    QVERIFY(window->isAlwaysOnTop());
    // Checked on the native window handle, where the stays-on-top flag has to land for the window
    // system.
    QVERIFY(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->isVisible()); // raised where it is, not hidden

    // With the settings file gone, a new window still reads always-on-top as true.
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    const auto fresh = makeWindow();
    QVERIFY(fresh->isAlwaysOnTop());
}

void PopupWindowTest::pasteWhenTrusted()
{
    // Only a trusted process may post keystrokes; the fake answers yes here.
    m_fakes.accessibility->trusted = true;
    // The fake sends key-up without a pause, so both strokes arrive within the QTRY wait.
    m_fakes.keys->setKeyUpDelay(std::chrono::milliseconds(0));
    TestSupport::LogCapture log;
    const auto window = makeWindow();
    window->showPopup();
    // Moved after showing, so the frame saved on hide must carry this position.
    window->move(70, 80);
    Q_EMIT Notifications::shared().pasteToFocusedApp();

    // Hiding happens before the keystrokes, in the same call as the notification.
    QVERIFY(!window->isVisible());
    // Reading the saved frame straight away shows it was written as the panel hid.
    QCOMPARE(PopupWindow::loadSavedFrame()->topLeft(), QPoint(70, 80));
    QTRY_COMPARE(m_fakes.keys->strokes.size(), 2);
    QCOMPARE(m_fakes.keys->strokes, (QList{KeySynthesizer::Stroke::KeyDown, KeySynthesizer::Stroke::KeyUp}));
    // No permission prompt when already trusted.
    QCOMPARE(m_fakes.accessibility->promptRequests, 0);
    const QStringList expected{QStringLiteral("⚡️ [PopupWindow] Notification observer registered for pasteToFocusedApp"),
                               QStringLiteral("⚡️ [PopupWindow] Received paste notification!"),
                               QStringLiteral("⚡️ [PopupWindow] pasteToFocusedApp called"),
                               QStringLiteral("⚡️ [PopupWindow] Accessibility trusted: true"),
                               QStringLiteral("⚡️ [PopupWindow] Executing simulatePaste"),
                               QStringLiteral("[PopupWindow] Cmd+V keyDown posted to session"),
                               QStringLiteral("[PopupWindow] Cmd+V keyUp posted to session")};
    // The exact list fixes the order and allows no other line. The registration line was logged by
    // the constructor, and the last two come after the key-up delay, hence QTRY.
    QTRY_COMPARE(log.lines(), expected);
}

void PopupWindowTest::pasteWhenNotTrusted()
{
    TestSupport::LogCapture log;
    // The fake starts untrusted in this test, so the paste must stop before any keystroke.
    const auto window = makeWindow();
    window->showPopup();
    Q_EMIT Notifications::shared().pasteToFocusedApp();
    QTest::qWait(50); // keystrokes posted anyway would reach the synthesizer within this
    QVERIFY(!window->isVisible());
    QVERIFY(m_fakes.keys->strokes.isEmpty());
    // An untrusted paste asks once for permission instead of typing.
    QCOMPARE(m_fakes.accessibility->promptRequests, 1);
    QVERIFY(log.contains(QStringLiteral("⚡️ [PopupWindow] Accessibility trusted: false")));
    // The warning line that asks for accessibility access to be granted.
    QVERIFY(log.contains(QStringLiteral("⚡️ [PopupWindow] ⚠️ 需要在「系统偏好设置 → 安全性与隐私 → 隐私 → 辅助功能」中启用 Zelmio")));
}

void PopupWindowTest::shortcutFollowsTheFocusedWindow_data()
{
    using Shortcut = KeySynthesizer::Shortcut;
    QTest::addColumn<QString>("instanceName"); // both names empty: no window names a class
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("copiedImage");
    QTest::addColumn<Shortcut>("shortcut");
    QTest::addColumn<std::optional<QString>>("selection");
    // No value: the selection is never written.
    const std::optional<QString> untouched;
    const std::optional<QString> copied(QStringLiteral("make test"));
    // Ctrl+V is the shortcut when nothing about the focused window points to a terminal.
    QTest::newRow("no focused class") << QString() << QString() << false << Shortcut::ControlV << untouched;
    QTest::newRow("Qt text field") << QStringLiteral("text_field_peer") << QStringLiteral("text_field_peer") << false
                                   << Shortcut::ControlV << untouched;
    QTest::newRow("Tk text field") << QStringLiteral("wish") << QStringLiteral("Wish") << false
                                   << Shortcut::ControlV << untouched;
    QTest::newRow("browser") << QStringLiteral("Navigator") << QStringLiteral("firefox") << false
                             << Shortcut::ControlV << untouched;
    // Terminals paste with Shift+Insert and are given the copied text as the selection.
    QTest::newRow("xterm") << QStringLiteral("xterm") << QStringLiteral("XTerm") << false
                           << Shortcut::ShiftInsert << copied;
    // A custom instance name still matches by the XTerm class.
    QTest::newRow("xterm started with -name") << QStringLiteral("scratch") << QStringLiteral("XTerm") << false
                                              << Shortcut::ShiftInsert << copied;
    QTest::newRow("VTE") << QStringLiteral("gnome-terminal-server") << QStringLiteral("Gnome-terminal") << false
                         << Shortcut::ShiftInsert << copied;
    QTest::newRow("Konsole") << QStringLiteral("konsole") << QStringLiteral("konsole") << false
                             << Shortcut::ShiftInsert << copied;
    QTest::newRow("kitty") << QStringLiteral("kitty") << QStringLiteral("kitty") << false
                           << Shortcut::ShiftInsert << copied;
    QTest::newRow("alacritty") << QStringLiteral("Alacritty") << QStringLiteral("Alacritty") << false
                               << Shortcut::ShiftInsert << copied;
    QTest::newRow("urxvt") << QStringLiteral("urxvt") << QStringLiteral("URxvt") << false
                           << Shortcut::ShiftInsert << copied;
    QTest::newRow("st") << QStringLiteral("st-256color") << QStringLiteral("st-256color") << false
                        << Shortcut::ShiftInsert << copied;
    // Names are matched whole: "xtermcontrol" and "Stats" contain terminal names, yet they get
    // Ctrl+V and no selection.
    QTest::newRow("a name that merely contains one") << QStringLiteral("xtermcontrol") << QStringLiteral("Stats")
                                                     << false << Shortcut::ControlV << untouched;
    // An image copied into a terminal still uses Shift+Insert, but the selection is set to an
    // empty text, not left untouched.
    QTest::newRow("an image into a terminal") << QStringLiteral("tilix") << QStringLiteral("Tilix") << true
                                              << Shortcut::ShiftInsert << std::optional<QString>(QString());
}

// The keystroke is the one the focused application pastes with; a terminal is also handed
// the copied text as the selection, which is what it pastes.
void PopupWindowTest::shortcutFollowsTheFocusedWindow()
{
    QFETCH(QString, instanceName);
    QFETCH(QString, className);
    QFETCH(bool, copiedImage);
    QFETCH(KeySynthesizer::Shortcut, shortcut);
    QFETCH(std::optional<QString>, selection);
    TestSupport::FakePasteboard &pasteboard = *m_fakes.pasteboard;
    // A 4 x 4 red image stands in for a copied picture; any other row copies the same text as the
    // selection rows expect.
    if (copiedImage) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        pasteboard.writeImage(image);
    } else {
        pasteboard.writeText(QStringLiteral("make test"));
    }
    // With both names empty, the fake's focused class is left as the fake sets it.
    if (!instanceName.isEmpty() || !className.isEmpty())
        m_fakes.keys->focusedClass = KeySynthesizer::WindowClass{instanceName, className};
    m_fakes.accessibility->trusted = true;
    m_fakes.keys->setKeyUpDelay(std::chrono::milliseconds(0));
    const auto window = makeWindow();
    window->showPopup();
    Q_EMIT Notifications::shared().pasteToFocusedApp();

    // Waiting for both strokes also waits for the selection write, which comes before them.
    QTRY_COMPARE(m_fakes.keys->strokes.size(), 2);
    // A single shortcut per paste, chosen from the focused class.
    QCOMPARE(m_fakes.keys->shortcuts, QList{shortcut});
    QCOMPARE(pasteboard.selectionText(), selection);
    // The clipboard itself holds the item as before; only the selection was added.
    QCOMPARE(pasteboard.writes().size(), 1);
}

// Under a compositor the selection reaches X11 terminals a moment after it was written: the
// Shift+Insert waits for it, or the terminal would paste what it held before.
void PopupWindowTest::terminalIsTypedIntoOnceTheSelectionIsServed()
{
    TestSupport::FakePasteboard &pasteboard = *m_fakes.pasteboard;
    pasteboard.writeText(QStringLiteral("make test"));
    // The fake keeps the written selection from being served to other applications until
    // serveSelection is called.
    pasteboard.holdSelection();
    m_fakes.keys->focusedClass = KeySynthesizer::WindowClass{QStringLiteral("xterm"), QStringLiteral("XTerm")};
    m_fakes.accessibility->trusted = true;
    m_fakes.keys->setKeyUpDelay(std::chrono::milliseconds(0));
    const auto window = makeWindow();
    window->showPopup();
    Q_EMIT Notifications::shared().pasteToFocusedApp();

    // The selection is written straight away; only the keystroke is held back.
    QTRY_COMPARE(pasteboard.selectionText(), std::optional<QString>(QStringLiteral("make test")));
    QTest::qWait(50); // a keystroke sent at once would have reached the synthesizer within this
    QVERIFY(m_fakes.keys->strokes.isEmpty());
    // Serving the selection releases the waiting Shift+Insert.
    pasteboard.serveSelection();
    QTRY_COMPARE(m_fakes.keys->strokes.size(), 2);
    QCOMPARE(m_fakes.keys->shortcuts, QList{KeySynthesizer::Shortcut::ShiftInsert});
}

void PopupWindowTest::closeActionHidesAndSaves()
{
    std::function<void()> close;
    // The factory keeps the panel's close callback, so the test can call it as the content would.
    const auto window = makeWindow([&close](std::function<void()> onClose) {
        close = onClose;
        return new QLabel;
    });
    window->showPopup();
    window->move(90, 95);
    // Closing from the content hides the panel and saves its frame, as a paste does.
    close();
    QVERIFY(!window->isVisible());
    QCOMPARE(PopupWindow::loadSavedFrame()->topLeft(), QPoint(90, 95));
}

// Without a window frame the panel still resizes by its own edges: a drag that starts within a
// few pixels of an edge moves that edge (the opposite edge stays), within the panel's minimum
// and maximum size. A drag from further inside moves the panel instead.
void PopupWindowTest::edgesResizeTheFramelessPanel_data()
{
    // Each row starts from the frame 100, 100, 520 x 500.
    QTest::addColumn<QPoint>("press"); // relative to the panel's top-left corner
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QRect>("expected");
    const QRect start(100, 100, 520, 500);
    // x = 518 of a 520 px panel lies within the edge band, so the right edge follows the drag.
    QTest::newRow("right edge") << QPoint(518, 250) << QPoint(40, 0) << start.adjusted(0, 0, 40, 0);
    QTest::newRow("left edge") << QPoint(1, 250) << QPoint(-40, 0) << start.adjusted(-40, 0, 0, 0);
    QTest::newRow("bottom edge") << QPoint(260, 498) << QPoint(0, 30) << start.adjusted(0, 0, 0, 30);
    QTest::newRow("top edge") << QPoint(260, 1) << QPoint(0, -30) << start.adjusted(0, -30, 0, 0);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QPoint(-20, -10) << start.adjusted(-20, -10, 0, 0);
    // Dragging the left edge 400 px right would leave 120 px. The width stops at the minimum of
    // 380, the right edge stays at 620, so x = 620 - 380 = 240.
    QTest::newRow("left edge, past the minimum width")
        << QPoint(1, 250) << QPoint(400, 0) << QRect(240, 100, 380, 500);
    // 500 + 600 = 1100 is above the maximum, so the height stops at 900 with the top edge fixed.
    QTest::newRow("bottom edge, past the maximum height")
        << QPoint(260, 498) << QPoint(0, 600) << QRect(100, 100, 520, 900);
    // The centre is far from every edge, so the drag moves the panel and keeps its size.
    QTest::newRow("inside: moves, keeps the size") << QPoint(260, 250) << QPoint(40, 0) << start.translated(40, 0);
}

void PopupWindowTest::edgesResizeTheFramelessPanel()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QRect, expected);
    const auto window = makeWindow();
    window->showPopup();
    // Waiting for exposure ensures the native window exists and takes mouse events.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Set after showing, so the start frame is this one and not a saved or default frame.
    window->setGeometry(100, 100, 520, 500);
    QWindow *handle = window->windowHandle();
    // The pointer's place on the screen; the panel may move under it while it drags.
    const QPoint startPointer = window->pos() + press;
    // The local position is recomputed from the panel's current place for each event, because a
    // left or top drag moves the panel between events.
    const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
        const QPointF global = startPointer + offset;
        QMouseEvent event(type, global - QPointF(window->pos()), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(), Qt::LeftButton);
    // A move halfway first, then to the end, so the result does not hinge on one large jump.
    send(QEvent::MouseMove, drag / 2, Qt::LeftButton);
    send(QEvent::MouseMove, drag, Qt::LeftButton);
    // The release carries no buttons, as a real release after the left button goes up does.
    send(QEvent::MouseButtonRelease, drag, Qt::NoButton);
    QCOMPARE(window->geometry(), expected);
}

ZELMIO_TEST_MAIN(PopupWindowTest)
#include "tst_popupwindow.moc"
