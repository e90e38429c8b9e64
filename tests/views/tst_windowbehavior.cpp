// How our frameless windows behave on a desktop, offscreen: Escape closes each panel but never
// the popup or a mandatory update prompt; a drag on an empty part moves each window; the focus
// goes back to the other application's window once the last panel has gone; and without a
// compositing manager the boxes keep no shadow margin and draw square corners.
#include "app/ZelmioApp.h"
#include "platform/WindowFocus.h"
#include "support/FakeAccessibility.h"
#include "support/FakeCompositor.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWindowFocus.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/KeyablePanel.h"
#include "views/components/ModalLoop.h"
#include "views/components/Theme.h"
#include "views/EditTextSheet.h"
#include "views/HotkeySettingsView.h"
#include "views/ImageViewerPanel.h"
#include "views/ImageViewerView.h"
#include "views/PopupDialog.h"
#include "views/PopupWindow.h"
#include "views/SearchView.h"
#include "views/SettingsView.h"
#include "views/UpdateWindow.h"
#include "WindowMakers.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::FakeCompositor;
using TestSupport::FakeWindowFocus;

namespace {

using WindowMaker = WindowMakers::Maker;
using namespace WindowMakers;

QWidget *viewerPanel()
{
    auto *panel = new ImageViewerPanel;
    panel->setContent(new ImageViewerView(pngBytes({64, 48}), u"Image Viewer"_s, TestSupport::services().pasteboard(), panel));
    panel->resize(840, 640);
    return panel;
}

// Where a key typed by the user arrives: the text field of the window when it has one.
QWidget *keyTarget(QWidget *window)
{
    if (auto *field = window->findChild<QLineEdit *>())
        return field;
    if (auto *editor = window->findChild<QPlainTextEdit *>())
        return editor;
    return window;
}

// A point of the window on which nothing reacts to the mouse: the widget under it leaves the
// press to its parents.
std::optional<QPoint> emptyPoint(QWidget *window)
{
    for (int y = 30; y < window->height() - 30; y += 7) {
        for (int x = 60; x < window->width() - 60; x += 13) {
            QWidget *under = window->childAt(x, y);
            if (!under)
                continue;
            QMouseEvent probe(QEvent::MouseButtonPress, under->mapFrom(window, QPointF(x, y)),
                              window->mapToGlobal(QPointF(x, y)), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // Labels and plain containers ignore presses; buttons, fields and lists take them.
            const bool reacts = under->inherits("QAbstractButton") || under->inherits("QLineEdit")
                                || under->inherits("QAbstractScrollArea") || under->inherits("QAbstractSlider")
                                || under->parentWidget()->inherits("QAbstractButton")
                                || under->focusPolicy() != Qt::NoFocus;
            if (!reacts)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

QString ids(const QList<quint64> &windows)
{
    QStringList texts;
    for (const quint64 window : windows)
        texts << QString::number(window, 16);
    return texts.join(u' ');
}

void sendMouse(QWidget *window, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QWidget *under = window->childAt(at);
    if (!under)
        under = window;
    QMouseEvent event(type, under->mapFrom(window, QPointF(at)), window->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(under, &event);
}

} // namespace

class WindowBehaviorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void escapeClosesThePanels_data();
    void escapeClosesThePanels();
    void escapeEndsTheModalLoops();
    void dragOnAnEmptyPartMovesTheWindow_data();
    void dragOnAnEmptyPartMovesTheWindow();
    void focusGoesBackWhenTheLastPanelCloses_data();
    void focusGoesBackWhenTheLastPanelCloses();
    void noShadowMarginWithoutACompositor_data();
    void noShadowMarginWithoutACompositor();

private:
    // The popup pastes through fakes, never into a real window.
    TestSupport::DesktopFakes m_fakes;
    std::unique_ptr<AppServices> m_services =
        TestSupport::makeAppServices(m_fakes, {.browser = true, .windowFocus = true, .compositor = true});
    FakeWindowFocus &m_focus = *m_fakes.windowFocus;
};

void WindowBehaviorTest::cleanup()
{
    m_fakes.compositor->setRunning(true);
    m_focus.active = 0;
    m_focus.activations.clear();
}

void WindowBehaviorTest::escapeClosesThePanels_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<bool>("closes");
    QTest::newRow("settings") << WindowMaker(settingsPanel) << true;
    QTest::newRow("hotkey settings") << WindowMaker(hotkeyPanel) << true;
    QTest::newRow("search, from its query field") << WindowMaker(searchPanel) << true;
    QTest::newRow("editor, from its text") << WindowMaker(editorPanel) << true;
    QTest::newRow("image viewer") << WindowMaker(viewerPanel) << true;
    QTest::newRow("update prompt") << WindowMaker([] { return updateWindow(false); }) << true;
    QTest::newRow("mandatory update prompt stays")
        << WindowMaker([] { return updateWindow(true); }) << false;
    QTest::newRow("popup stays") << WindowMaker([this] {
        return new PopupWindow(*m_services, [](std::function<void()>) { return new QWidget; });
    }) << false;
    QTest::newRow("sign-in window stays (its close mark quits)") << WindowMaker(signInWindow) << false;
}

void WindowBehaviorTest::escapeClosesThePanels()
{
    QFETCH(WindowMaker, make);
    QFETCH(bool, closes);
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(keyTarget(window.get()), Qt::Key_Escape);
    QCOMPARE(window->isVisible(), !closes);
}

void WindowBehaviorTest::escapeEndsTheModalLoops()
{
    // The editor's loop returns without a saved text, as its cancel button does.
    bool seen = false;
    QTimer typing;
    connect(&typing, &QTimer::timeout, this, [&seen] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->findChild<EditTextSheet *>() && !seen) {
                seen = true;
                QTest::keyClick(keyTarget(window), Qt::Key_Escape);
            }
        }
    });
    typing.start(10);
    QCOMPARE(EditTextSheet::runModal(u"draft"_s), std::nullopt);
    QVERIFY(seen);

    // An alert ("New Category") answers its cancel button.
    seen = false;
    connect(&typing, &QTimer::timeout, this, [&seen] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->inherits("QDialog") && !seen) {
                seen = true;
                QTest::keyClick(keyTarget(window), Qt::Key_Escape);
            }
        }
    });
    const PopupDialog dialog = PopupDialog::newCategory(u"Work"_s);
    const PopupDialog::Answer answer = PopupDialog::runModal(dialog, nullptr);
    QVERIFY(seen);
    QCOMPARE(dialog.buttonTitle(answer), u"Cancel"_s);
    QCOMPARE(ModalLoop::depth(), 0);
}

void WindowBehaviorTest::dragOnAnEmptyPartMovesTheWindow_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("sign-in") << WindowMaker(signInWindow);
    QTest::newRow("settings") << WindowMaker(settingsPanel);
    QTest::newRow("hotkey settings") << WindowMaker(hotkeyPanel);
    QTest::newRow("search") << WindowMaker(searchPanel);
    QTest::newRow("editor") << WindowMaker(editorPanel);
    QTest::newRow("update prompt") << WindowMaker([] { return updateWindow(false); });
}

void WindowBehaviorTest::dragOnAnEmptyPartMovesTheWindow()
{
    QFETCH(WindowMaker, make);
    std::unique_ptr<QWidget> window(make());
    window->move(100, 50);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QPoint start = window->pos();
    const auto at = emptyPoint(window.get());
    QVERIFY(at);
    // No window manager offscreen: the window follows the pointer itself.
    sendMouse(window.get(), QEvent::MouseButtonPress, *at, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, *at + QPoint(30, 20), Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, *at + QPoint(30, 20), Qt::NoButton);
    QCOMPARE(window->pos(), start + QPoint(30, 20));
}

void WindowBehaviorTest::focusGoesBackWhenTheLastPanelCloses_data()
{
    QTest::addColumn<quint64>("before");       // focused when the first panel opens
    QTest::addColumn<bool>("nested");          // a second panel over the first
    QTest::addColumn<quint64>("atClose");      // focused as the last one closes; 0: ours
    QTest::addColumn<QList<quint64>>("handed");
    QTest::newRow("back to the application") << quint64(0x400001) << false << quint64(0) << QList<quint64>{0x400001};
    QTest::newRow("after an alert over a panel")
        << quint64(0x400001) << true << quint64(0) << QList<quint64>{0x400001};
    QTest::newRow("the user went elsewhere") << quint64(0x400001) << false << quint64(0x500002) << QList<quint64>{};
    QTest::newRow("nothing had it") << quint64(0) << false << quint64(0) << QList<quint64>{};
}

void WindowBehaviorTest::focusGoesBackWhenTheLastPanelCloses()
{
    QFETCH(quint64, before);
    QFETCH(bool, nested);
    QFETCH(quint64, atClose);
    QFETCH(QList<quint64>, handed);
    m_focus.active = before;
    std::unique_ptr<QWidget> panel(settingsPanel());
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    m_focus.active = panel->winId(); // the window manager focuses the new panel
    if (nested) {
        std::unique_ptr<QWidget> alert(hotkeyPanel());
        alert->show();
        m_focus.active = alert->winId();
        alert->close();
        QCoreApplication::processEvents();
        QVERIFY(m_focus.activations.isEmpty()); // the panel below still has it
        m_focus.active = panel->winId();
    }
    if (atClose)
        m_focus.active = atClose;
    panel->close();
    // (Compared as text: comparing an empty list of integers trips the sanitizer inside Qt.)
    QTRY_COMPARE(ids(m_focus.activations), ids(handed));
    QTest::qWait(20); // and nothing more follows: a further activation would show within this
    QCOMPARE(ids(m_focus.activations), ids(handed));
}

void WindowBehaviorTest::noShadowMarginWithoutACompositor_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QSize>("boxSize");
    QTest::newRow("settings") << WindowMaker(settingsPanel) << QSize(500, 650);
    QTest::newRow("hotkey settings") << WindowMaker(hotkeyPanel) << QSize(450, 320);
    QTest::newRow("search") << WindowMaker(searchPanel) << QSize(480, 500);
    QTest::newRow("update prompt") << WindowMaker([] { return updateWindow(false); }) << QSize(450, 400);
}

void WindowBehaviorTest::noShadowMarginWithoutACompositor()
{
    QFETCH(WindowMaker, make);
    QFETCH(QSize, boxSize);
    FakeCompositor &compositor = *m_fakes.compositor;
    compositor.setRunning(false);
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A box larger than the offscreen screen is cut to it.
    const QSize screen = ScreenFit::availableArea(window.get()).size();
    const QSize onScreen = boxSize.boundedTo(screen);
    QCOMPARE(window->size(), onScreen);
    const QImage bare = TestSupport::saveScreenshot(
        window.get(), u"window-without-compositor-"_s + QString::fromLatin1(QTest::currentDataTag()));
    // Every corner pixel is the box's own: nothing clear that would show as black.
    const QColor border = Theme::current().border;
    for (const QPoint corner : {QPoint(0, 0), QPoint(bare.width() - 1, 0), QPoint(0, bare.height() - 1),
                                QPoint(bare.width() - 1, bare.height() - 1)}) {
        const QColor pixel = TestSupport::pixelAt(bare, corner);
        QCOMPARE(pixel.alpha(), 255);
        QVERIFY2(qAbs(pixel.red() - border.red()) <= 2 && qAbs(pixel.blue() - border.blue()) <= 2,
                 qPrintable(pixel.name()));
    }

    // A compositing manager that starts later brings the shadow margin back, and the window grows.
    compositor.setRunning(true);
    QTRY_COMPARE(window->size(), (boxSize + QSize(40, 40)).boundedTo(screen));
    const QImage shadowed = window->grab().toImage();
    QVERIFY(TestSupport::pixelAt(shadowed, {0, 0}).alpha() < 255);
    compositor.setRunning(false);
    QTRY_COMPARE(window->size(), onScreen);
}

ZELMIO_TEST_MAIN(WindowBehaviorTest)
#include "tst_windowbehavior.moc"
