#include "app/Notifications.h"
#include "services/SettingsManager.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "views/PopupWindow.h"

#include <QLabel>
#include <QScreen>
#include <QSettings>

#include <memory>

using TestSupport::FakeAccessibility;
using TestSupport::FakeKeySynthesizer;

namespace {

QWidget *plainContent(std::function<void()>)
{
    return new QLabel(QStringLiteral("history"));
}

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
    void alwaysOnTopFromSettingsAndNotification();
    void pasteWhenTrusted();
    void pasteWhenNotTrusted();
    void closeActionHidesAndSaves();

private:
    std::unique_ptr<PopupWindow> makeWindow(const PopupWindow::ContentFactory &content = plainContent);

    FakeAccessibility m_accessibility;
    FakeKeySynthesizer m_keys;
};

void PopupWindowTest::init()
{
    QSettings().remove(QStringLiteral("PopupWindowFrame"));
    QFile::remove(SettingsManager::shared().settingsFilePath());
    m_accessibility = FakeAccessibility();
    m_keys.strokes.clear();
}

std::unique_ptr<PopupWindow> PopupWindowTest::makeWindow(const PopupWindow::ContentFactory &content)
{
    auto window = std::make_unique<PopupWindow>(m_accessibility, m_keys, content);
    window->setPasteDelay(std::chrono::milliseconds(0));
    window->setWidthAnimationDuration(1);
    return window;
}

void PopupWindowTest::savedFrame_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid = nothing stored
    QTest::addColumn<QRect>("expected");

    const QRect usable = usableScreen();
    const QRect corner(usable.right() + 1 - 520 - 20, usable.bottom() + 1 - 500 - 20, 520, 500);
    auto frame = [](QVariant x, QVariant y, QVariant w, QVariant h) {
        QVariantMap map{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), w}};
        if (h.isValid())
            map.insert(QStringLiteral("height"), h);
        return QVariant(map);
    };
    QTest::newRow("nothing saved") << QVariant() << corner;
    QTest::newRow("saved") << frame(10.0, 20.0, 400.0, 350.0) << QRect(10, 20, 400, 350);
    QTest::newRow("no height") << frame(10.0, 20.0, 400.0, QVariant()) << corner;
    QTest::newRow("text number") << frame(QStringLiteral("10"), 20.0, 400.0, 350.0) << corner;
    QTest::newRow("not a dictionary") << QVariant(QStringLiteral("10,20,400,350")) << corner;
    QTest::newRow("off every screen keeps its size")
        << frame(-5000.0, -5000.0, 450.0, 420.0)
        << QRect(usable.right() + 1 - 450 - 20, usable.bottom() + 1 - 420 - 20, 450, 420);
}

void PopupWindowTest::savedFrame()
{
    QFETCH(QVariant, stored);
    QFETCH(QRect, expected);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("PopupWindowFrame"), stored);
    const auto window = makeWindow();
    QCOMPARE(window->geometry(), expected);
}

void PopupWindowTest::frameRoundTrip()
{
    {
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

    QTest::newRow("show sidebar") << 380 << 140.0 << 520 << "Adjusted window width by 140.0, new width: 520.0";
    QTest::newRow("hide sidebar") << 520 << -140.0 << 380 << "Adjusted window width by -140.0, new width: 380.0";
    QTest::newRow("never below minimum") << 400 << -140.0 << 380 << "Adjusted window width by -140.0, new width: 380.0";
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
    Q_EMIT Notifications::shared().adjustWindowWidth(change);
    QVERIFY(log.contains(QStringLiteral("⚡️ [PopupWindow] ") + logLine));
    QTRY_COMPARE(window->width(), endWidth);
    QCOMPARE(window->pos(), QPoint(50, 60)); // the left edge stays
    QCOMPARE(window->height(), 400);
}

void PopupWindowTest::alwaysOnTopFromSettingsAndNotification()
{
    SettingsManager::shared().update([](AppSettings &s) { s.alwaysOnTop = false; });
    const auto window = makeWindow();
    QVERIFY(!window->isAlwaysOnTop());
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    window->showPopup();

    Q_EMIT Notifications::shared().alwaysOnTopChanged(true);
    QVERIFY(window->isAlwaysOnTop());
    QVERIFY(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->isVisible()); // raised where it is, not hidden

    QFile::remove(SettingsManager::shared().settingsFilePath());
    const auto fresh = makeWindow();
    QVERIFY(fresh->isAlwaysOnTop());
}

void PopupWindowTest::pasteWhenTrusted()
{
    m_accessibility.trusted = true;
    m_keys.setKeyUpDelay(std::chrono::milliseconds(0));
    TestSupport::LogCapture log;
    const auto window = makeWindow();
    window->showPopup();
    window->move(70, 80);
    Q_EMIT Notifications::shared().pasteToFocusedApp();

    QVERIFY(!window->isVisible());
    QCOMPARE(PopupWindow::loadSavedFrame()->topLeft(), QPoint(70, 80));
    QTRY_COMPARE(m_keys.strokes.size(), 2);
    QCOMPARE(m_keys.strokes, (QList{KeySynthesizer::Stroke::KeyDown, KeySynthesizer::Stroke::KeyUp}));
    QCOMPARE(m_accessibility.promptRequests, 0);
    const QStringList expected{QStringLiteral("⚡️ [PopupWindow] Notification observer registered for pasteToFocusedApp"),
                               QStringLiteral("⚡️ [PopupWindow] Received paste notification!"),
                               QStringLiteral("⚡️ [PopupWindow] pasteToFocusedApp called"),
                               QStringLiteral("⚡️ [PopupWindow] Accessibility trusted: true"),
                               QStringLiteral("⚡️ [PopupWindow] Executing simulatePaste"),
                               QStringLiteral("[PopupWindow] Cmd+V keyDown posted to session"),
                               QStringLiteral("[PopupWindow] Cmd+V keyUp posted to session")};
    QTRY_COMPARE(log.lines(), expected);
}

void PopupWindowTest::pasteWhenNotTrusted()
{
    TestSupport::LogCapture log;
    const auto window = makeWindow();
    window->showPopup();
    Q_EMIT Notifications::shared().pasteToFocusedApp();
    QTest::qWait(50);
    QVERIFY(!window->isVisible());
    QVERIFY(m_keys.strokes.isEmpty());
    QCOMPARE(m_accessibility.promptRequests, 1);
    QVERIFY(log.contains(QStringLiteral("⚡️ [PopupWindow] Accessibility trusted: false")));
    QVERIFY(log.anyContains(QStringLiteral("中启用 Zelmio")));
}

void PopupWindowTest::closeActionHidesAndSaves()
{
    std::function<void()> close;
    const auto window = makeWindow([&close](std::function<void()> onClose) {
        close = onClose;
        return new QLabel;
    });
    window->showPopup();
    window->move(90, 95);
    close();
    QVERIFY(!window->isVisible());
    QCOMPARE(PopupWindow::loadSavedFrame()->topLeft(), QPoint(90, 95));
}

ZELMIO_TEST_MAIN(PopupWindowTest)
#include "tst_popupwindow.moc"
