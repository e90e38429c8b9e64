#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/PopupToast.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"

#include <QTest>

// The short message over the popup: it must go when asked, even while its window is hidden.
class PopupToastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dismissedWhileTheWindowIsHidden_data();
    void dismissedWhileTheWindowIsHidden();
    void readableInBothThemes_data();
    void readableInBothThemes();
};

void PopupToastTest::readableInBothThemes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// White text on the dark surface, the primary text colour on the light one; the capsule keeps
// its 1 px border in both.
void PopupToastTest::readableInBothThemes()
{
    QFETCH(bool, dark);
    ThemeManager::shared().setIsDarkMode(dark);
    const Theme theme = Theme::current();
    QWidget window;
    window.resize(400, 300);
    auto *toast = new PopupToast(&window);
    toast->setAnimationDuration(0);
    window.show();
    toast->present(QStringLiteral("Copied"));
    QTRY_VERIFY(toast->isVisible());
    const QColor text = dark ? QColor(Qt::white) : theme.primaryText;
    QCOMPARE(ToastCapsule::textColor(), text);
    QCOMPARE(toast->palette().color(QPalette::WindowText), text);
    const QImage shot = TestSupport::saveScreenshot(toast, QStringLiteral("toast_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    QVERIFY(TestSupport::containsColor(shot, text, 8));
    QCOMPARE(TestSupport::pixelAt(shot, QPoint(toast->width() / 2, 0)).rgb(), theme.border.rgb());
    ThemeManager::shared().setIsDarkMode(true);
}

void PopupToastTest::dismissedWhileTheWindowIsHidden_data()
{
    QTest::addColumn<int>("fadeMs");
    QTest::newRow("no fade") << 0;
    QTest::newRow("fading") << 30;
}

void PopupToastTest::dismissedWhileTheWindowIsHidden()
{
    QFETCH(int, fadeMs);
    QWidget window;
    window.resize(400, 300);
    auto *toast = new PopupToast(&window);
    toast->setAnimationDuration(fadeMs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    toast->present(QStringLiteral("Copied"));
    QTRY_VERIFY(toast->isVisible());
    // The popup hides after a paste, and the toast's time runs out while it is away.
    window.hide();
    toast->dismiss();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!toast->isVisible());

    // Shown again later, it rests in its place at full strength.
    toast->present(QStringLiteral("Copied"));
    QTRY_COMPARE(toast->pos(), toast->restingPosition());
    toast->dismiss();
    QTRY_VERIFY(!toast->isVisible());
}

ZELMIO_TEST_MAIN(PopupToastTest)
#include "tst_popuptoast.moc"
