#include "support/TestMain.h"
#include "views/PopupToast.h"

#include <QTest>

// The short message over the popup: it must go when asked, even while its window is hidden.
class PopupToastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dismissedWhileTheWindowIsHidden_data();
    void dismissedWhileTheWindowIsHidden();
};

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
