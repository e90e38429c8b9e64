// Our windows on a real X desktop of their own (tests/support/private-x11-session), run with the
// openbox window manager, without any, and at a scale factor of 2: the focus comes back to the
// application that had it once a panel or alert closes; without a compositing manager a window
// shows no black frame where its shadow would fall, and it follows a compositing manager that
// comes and goes; every window lies inside the screen's usable area; a drag on an empty part
// moves a panel.
#include "platform/XFocusWindow.h"
#include "platform/XTestClient.h"
#include "support/XDesktop.h"

#include "app/ZelmioApp.h"
#include "platform/Compositor.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/KeyablePanel.h"
#include "views/components/ScreenFit.h"
#include "views/components/Theme.h"
#include "views/EditTextSheet.h"
#include "views/HotkeySettingsView.h"
#include "views/ImageViewerPanel.h"
#include "views/ImageViewerWindow.h"
#include "views/PopupDialog.h"
#include "views/PopupWindow.h"
#include "views/SearchView.h"
#include "views/SettingsView.h"
#include "views/UpdateWindow.h"
#include "WindowMakers.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDialog>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using WindowMaker = WindowMakers::Maker;
using namespace WindowMakers;

QWidget *alertWindow() { return PopupDialog::createWindow(PopupDialog::newCategory(u"Work"_s)); }

// In the server's pixels: at a scale factor of 2 one logical pixel is two of them.
QRect inServerPixels(const QRect &logical, qreal ratio)
{
    return QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

// The usable area of the window's screen, in the server's pixels.
QRect usableArea(const QWidget *window)
{
    return inServerPixels(window->screen()->availableGeometry(), window->devicePixelRatioF());
}

QString describe(const QRect &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

bool sameColor(QRgb a, QRgb b, int tolerance = 3)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Runs `check` on the first visible top-level window `matches` accepts, from inside whatever
// modal loop shows it, then closes that window.
class WindowProbe final : public QObject
{
public:
    WindowProbe(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> check)
        : m_matches(std::move(matches))
        , m_check(std::move(check))
    {
        connect(&m_timer, &QTimer::timeout, this, &WindowProbe::probe);
        m_timer.start(20);
    }
    bool done() const { return m_done; }

private:
    void probe()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (m_done || !window->isVisible() || !m_matches(window) || !window->windowHandle()
                || !window->windowHandle()->isExposed())
                continue;
            m_done = true;
            m_timer.stop();
            m_check(window);
            window->close();
        }
    }

    std::function<bool(QWidget *)> m_matches;
    std::function<void(QWidget *)> m_check;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace

class DesktopWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void focusComesBackAfterAPanel_data();
    void focusComesBackAfterAPanel();
    void noBlackFrameWithoutACompositor();
    void followsACompositingManager();
    void windowsLieInsideTheScreen_data();
    void windowsLieInsideTheScreen();
    void modalWindowsLieInsideTheScreen();
    void aDragOnAnEmptyPartMovesThePanel();

private:
    XDesktop m_desktop;
    XTestClient m_pointer;
    // The popup pastes through fakes, never into a real window.
    TestSupport::DesktopFakes m_fakes;
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes);
};

void DesktopWindowsTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY(m_desktop.isOpen());
    QVERIFY(m_pointer.isOpen());
    m_desktop.releaseCompositorSelection();
    QVERIFY(!Compositor::shared().isRunning());
    m_pointer.movePointer({5, 5}); // over the bare root window, away from every window
}

void DesktopWindowsTest::focusComesBackAfterAPanel_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("settings") << WindowMaker(settingsPanel);
    QTest::newRow("search") << WindowMaker(searchPanel);
    QTest::newRow("alert") << WindowMaker(alertWindow);
    QTest::newRow("update prompt") << WindowMaker([] { return updateWindow(false); });
}

void DesktopWindowsTest::focusComesBackAfterAPanel()
{
    QFETCH(WindowMaker, make);
    XFocusWindow other;
    QVERIFY(other.showFocused());
    QTRY_VERIFY(other.hasFocus());
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->raise();
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    // Qt may learn of the activation before the window manager has taken the focus from the
    // other client's window: wait for the X server to say so too.
    QTRY_VERIFY(!other.hasFocus());
    window->close();
    QTRY_VERIFY(other.hasFocus());
}

void DesktopWindowsTest::noBlackFrameWithoutACompositor()
{
    const QRgb desktop = qRgb(0x3C, 0x8C, 0x3C);
    m_desktop.setRootColor(desktop);
    std::unique_ptr<QWidget> panel(settingsPanel());
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    const Theme theme = Theme::current();
    // Where the server shows the panel once it is on the screen (see windowsLieInsideTheScreen).
    const quint64 id = panel->winId();
    QTRY_VERIFY(m_desktop.isViewable(id));
    const QRect native(m_desktop.windowOrigin(id), panel->size() * panel->devicePixelRatioF());
    // Where a shadow margin would be, 10 pixels inside the window's edge, the box is drawn.
    const QPoint inside(native.left() + 10, native.center().y());
    QTRY_VERIFY2(sameColor(m_desktop.screenPixel(inside.x(), inside.y()), theme.windowBackground.rgb()),
                 qPrintable(QColor(m_desktop.screenPixel(inside.x(), inside.y())).name()));
    // The corners are the box's border, not black; around the window lies the desktop.
    for (const QPoint corner : {native.topLeft(), native.topRight(), native.bottomLeft(), native.bottomRight()}) {
        const QRgb pixel = m_desktop.screenPixel(corner.x(), corner.y());
        QVERIFY2(sameColor(pixel, theme.border.rgb(), 8), qPrintable(QColor(pixel).name()));
    }
    QVERIFY(sameColor(m_desktop.screenPixel(native.left() - 3, native.center().y()), desktop));
    QCOMPARE(panel->size(), ScreenFit::bounded({500, 650}));
}

void DesktopWindowsTest::followsACompositingManager()
{
    std::unique_ptr<QWidget> panel(hotkeyPanel());
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QCOMPARE(panel->size(), QSize(450, 320));
    m_desktop.claimCompositorSelection();
    QTRY_VERIFY(Compositor::shared().isRunning());
    QTRY_COMPARE(panel->size(), QSize(490, 360)); // room for the shadow again
    m_desktop.releaseCompositorSelection();
    QTRY_VERIFY(!Compositor::shared().isRunning());
    QTRY_COMPARE(panel->size(), QSize(450, 320));
}

void DesktopWindowsTest::windowsLieInsideTheScreen_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("settings") << WindowMaker(settingsPanel);
    QTest::newRow("hotkey settings") << WindowMaker(hotkeyPanel);
    QTest::newRow("search") << WindowMaker(searchPanel);
    QTest::newRow("update prompt") << WindowMaker([] { return updateWindow(false); });
    QTest::newRow("sign-in") << WindowMaker(signInWindow);
    QTest::newRow("alert") << WindowMaker(alertWindow);
    QTest::newRow("popup with a large saved frame") << WindowMaker([this] {
        QSettings().setValue(u"PopupWindowFrame"_s, QVariantMap{{u"x"_s, 0.0}, {u"y"_s, 0.0},
                                                              {u"width"_s, 800.0}, {u"height"_s, 900.0}});
        return new PopupWindow(*m_services, [](std::function<void()>) { return new QWidget; });
    });
}

void DesktopWindowsTest::windowsLieInsideTheScreen()
{
    QFETCH(WindowMaker, make);
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // What the server shows, the window manager's frame included, once the window is on the
    // screen. Not Qt's frameGeometry(): Qt may have read the frame while the window manager was
    // still placing the window (its frame not yet sized), and no later event corrects that.
    const quint64 id = window->winId();
    const QRect area = usableArea(window.get());
    QTRY_VERIFY2(m_desktop.isViewable(id) && area.contains(m_desktop.coveredArea(id)),
                 qPrintable(describe(m_desktop.coveredArea(id)) + u" on "_s + describe(area)));
}

void DesktopWindowsTest::modalWindowsLieInsideTheScreen()
{
    QStringList outside;
    // As in windowsLieInsideTheScreen: what the server shows, once the window is on the screen.
    const auto check = [this, &outside](QWidget *window) {
        const quint64 id = window->winId();
        const QRect area = usableArea(window);
        if (!QTest::qWaitFor([&] { return m_desktop.isViewable(id) && area.contains(m_desktop.coveredArea(id)); }))
            outside << describe(m_desktop.coveredArea(id)) + u" on "_s + describe(area);
    };
    // The image viewer (800 × 600 and its shadow margin) and the editor, each in its own loop.
    WindowProbe viewer([](QWidget *window) { return qobject_cast<ImageViewerPanel *>(window) != nullptr; }, check);
    showImageViewer(pngBytes({1200, 900}), u"Image Viewer"_s, m_services->pasteboard());
    QTRY_VERIFY(viewer.done());
    WindowProbe editor([](QWidget *window) { return window->findChild<EditTextSheet *>() != nullptr; }, check);
    EditTextSheet::runModal(u"Some text"_s);
    QVERIFY(editor.done());
    QCOMPARE(outside, QStringList());
}

void DesktopWindowsTest::aDragOnAnEmptyPartMovesThePanel()
{
    std::unique_ptr<QWidget> panel(settingsPanel());
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    // Where the server shows the panel: a window manager may place it anew after mapping it.
    const quint64 id = panel->winId();
    const qreal ratio = panel->devicePixelRatioF();
    const QPoint gripInPanel(panel->width() / 2, 30); // right of the title: nothing takes a press there
    QVERIFY(!panel->childAt(gripInPanel)->inherits("QAbstractButton"));
    QPoint start;
    QTRY_VERIFY([&] {
        const QPoint origin = m_desktop.windowOrigin(id);
        const bool settled = origin == start;
        start = origin;
        return settled && !start.isNull();
    }());
    const QPoint grip = start + (QPointF(gripInPanel) * ratio).toPoint();
    const QPoint moved(int(40 * ratio), int(30 * ratio));
    m_pointer.movePointer(grip);
    m_pointer.pressButton();
    // A window manager takes the drag over once it has read the panel's request (and holds the
    // keyboard meanwhile, so nothing is typed to settle): until the panel moves, nudge the
    // pointer as a hand would.
    QDeadlineTimer deadline(10000);
    for (int nudge = 0; m_desktop.windowOrigin(id) == start && !deadline.hasExpired(); ++nudge) {
        m_pointer.movePointer(grip + QPoint(4 + nudge % 2, 3));
        QTest::qWait(20); // the pace of the nudges; the loop itself waits for the move
    }
    QVERIFY(m_desktop.windowOrigin(id) != start);
    m_pointer.movePointer(grip + moved);
    // The window follows the pointer (a window manager may hold back the first few pixels).
    const auto followed = [&] { return (m_desktop.windowOrigin(id) - (start + moved)).manhattanLength() <= 16; };
    QTRY_VERIFY(followed());
    m_pointer.releaseButton();
    m_pointer.movePointer({5, 5});
    QTRY_VERIFY(m_pointer.settle()); // once the drag has ended, the keyboard is free again
    QVERIFY(followed());
}

ZELMIO_TEST_MAIN(DesktopWindowsTest)
#include "tst_desktopwindows_x11.moc"
