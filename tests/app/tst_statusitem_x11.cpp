// The tray icon in a real system tray (trayer) on the test X server, clicked with xdotool.
#include "app/StatusItem.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>

// Starts trayer as a real tray, waits until Qt sees it, then drives StatusItem with xdotool clicks
// at the icon's settled position. m_tray lives across all test functions and is stopped in
// cleanupTestCase.
class StatusItemX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void leftClickTogglesRightClickOpensTheMenu();

private:
    static bool click(const QPoint &at, int button);
    QProcess m_tray;
};

void StatusItemX11Test::initTestCase()
{
    // Needs the xcb platform and both tools on PATH. In CI, a missing one fails the run; elsewhere
    // the test is skipped.
    const bool ready = QGuiApplication::platformName() == QLatin1String("xcb")
                       && !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
                       && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    if (!ready) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the xcb platform, trayer and xdotool (run under make test)");
        QSKIP("needs the xcb platform, trayer and xdotool (run under make test)");
    }
    m_tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                            QStringLiteral("--align"), QStringLiteral("left")});
    QVERIFY(m_tray.waitForStarted(5000));
    // The tray may begin hosting icons some time after its process starts, so this polls for up to
    // 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void StatusItemX11Test::cleanupTestCase()
{
    // terminate asks the process to stop, then the test waits up to 3 s for it to exit.
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.terminate();
        m_tray.waitForFinished(3000);
    }
}

// --sync makes xdotool wait until the pointer has moved before clicking, and an exit status of 0
// is taken as success.
bool StatusItemX11Test::click(const QPoint &at, int button)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click"), QString::number(button)})
           == 0;
}

void StatusItemX11Test::leftClickTogglesRightClickOpensTheMenu()
{
    StatusItem item;
    QSignalSpy toggles(&item, &StatusItem::toggleRequested);
    // The icon moves once the tray has embedded it: click where it settled.
    QRect settled;
    // This returns true only when two valid reads taken 300 ms apart match. The first call is
    // always false because settled starts out null.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QRect now = item.trayIcon()->geometry();
            const bool stable = now.isValid() && !now.isEmpty() && now == settled;
            settled = now;
            QTest::qWait(300); // settled means unchanged for this long
            return stable;
        }(),
        10000);
    const QPoint centre = settled.center();

    QVERIFY(click(centre, 1));
    QTRY_COMPARE(toggles.size(), 1);

    QVERIFY(click(centre, 3));
    QTRY_VERIFY(item.menu()->isVisible());
    QStringList titles;
    for (const QAction *action : item.menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(titles, (QStringList{QStringLiteral("Show Zelmio"), QStringLiteral("-"), QStringLiteral("Quit Zelmio")}));
    QCOMPARE(toggles.size(), 1); // a right click does not toggle

    QSignalSpy quits(&item, &StatusItem::quitRequested);
    // Triggers the last action, "Quit Zelmio", without using the mouse.
    item.menu()->actions().constLast()->trigger();
    QCOMPARE(quits.size(), 1);
    // Closes the menu so that the next right click opens it again.
    item.menu()->hide();

    // Q, typed while the menu is open, is "Quit Zelmio"'s key.
    QTRY_VERIFY(!item.menu()->isVisible());
    QVERIFY(click(centre, 3));
    QTRY_VERIFY(item.menu()->isVisible());
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("q")}), 0);
    QTRY_COMPARE(quits.size(), 2);
    QTRY_VERIFY(!item.menu()->isVisible());
    // Neither the menu nor the key press may count as a toggle.
    QCOMPARE(toggles.size(), 1);
}

ZELMIO_TEST_MAIN(StatusItemX11Test)
#include "tst_statusitem_x11.moc"
