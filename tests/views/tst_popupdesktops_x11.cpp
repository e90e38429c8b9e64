#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/XDesktop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// The popup beside a real window manager (openbox) on a private X server of its own, so the
// window manager never disturbs the suites that share the test display. The popup runs in a
// peer process on that server; the test looks at its window as a pager would.
class PopupDesktopsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void popupShowsOnEveryDesktop();
    void popupShowsAboveAFocusedFullscreenWindowWithoutTakingTheFocus();

private:
    bool startServerAndWindowManager();
    bool command(const QByteArray &line);
    // The peer's next line that starts with `prefix` (its log lines are passed over).
    QString peerLine(const QString &prefix);

    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_peer;
    QProcess m_fullscreen;
    QString m_display;
    unsigned long m_popup = 0;
    std::unique_ptr<XDesktop> m_desktop;
};

void PopupDesktopsTest::initTestCase()
{
    const bool tools = !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
                       && !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    if (!tools && !TestSupport::TestEnvironment::isCi())
        QSKIP("Xvfb or openbox is not installed");
    QVERIFY2(tools, "Xvfb and openbox are needed");
    QVERIFY(startServerAndWindowManager());
}

bool PopupDesktopsTest::startServerAndWindowManager()
{
    // The server picks a free display number and writes it on standard output.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(30000);
    while (!m_server.canReadLine() && !deadline.hasExpired())
        m_server.waitForReadyRead(500);
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    if (number.isEmpty())
        return false;
    m_display = QLatin1Char(':') + number;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(QStringLiteral("openbox"), {});
    m_desktop = std::make_unique<XDesktop>(m_display);
    if (!m_desktop->isOpen())
        return false;
    return QTest::qWaitFor([this] { return m_desktop->hasWindowManager() && m_desktop->desktopCount() >= 2; }, 30000);
}

void PopupDesktopsTest::cleanupTestCase()
{
    if (m_peer.state() != QProcess::NotRunning) {
        m_peer.write("quit\n");
        m_peer.waitForFinished(5000);
    }
    stopProcess(m_peer);
    stopProcess(m_fullscreen);
    m_desktop.reset();
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

QString PopupDesktopsTest::peerLine(const QString &prefix)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        while (m_peer.canReadLine()) {
            const QString line = QString::fromUtf8(m_peer.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (m_peer.state() != QProcess::Running)
            break;
        m_peer.waitForReadyRead(500);
    }
    return QString();
}

bool PopupDesktopsTest::command(const QByteArray &line)
{
    m_peer.write(line + '\n');
    return peerLine(QStringLiteral("ok")) == QLatin1String("ok");
}

void PopupDesktopsTest::popupShowsOnEveryDesktop()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_peer.setProcessEnvironment(environment);
    m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/popup_sticky_peer"), {});
    QVERIFY(m_peer.waitForStarted(10000));
    bool isNumber = false;
    const unsigned long window = peerLine(QStringLiteral("window ")).mid(7).toULong(&isNumber);
    QVERIFY2(isNumber, "the peer showed no popup");
    m_popup = window;

    QCOMPARE(m_desktop->currentDesktop(), std::optional<unsigned long>(0));
    // The window manager keeps "every desktop" in _NET_WM_DESKTOP (openbox does not repeat it
    // as _NET_WM_STATE_STICKY).
    QTRY_VERIFY2(m_desktop->desktopOf(window) == kAllDesktops,
                 qPrintable(QString::number(m_desktop->desktopOf(window).value_or(0), 16)));

    // Shown again after hiding (the window manager forgets a withdrawn window's desktop).
    QVERIFY(command("hide"));
    QVERIFY(command("show"));
    QTRY_VERIFY(m_desktop->isViewable(window));
    QTRY_VERIFY2(m_desktop->desktopOf(window) == kAllDesktops,
                 qPrintable(QString::number(m_desktop->desktopOf(window).value_or(0), 16)));

    // The user moves to another desktop: the popup is there too.
    m_desktop->switchToDesktop(1);
    QTRY_COMPARE(m_desktop->currentDesktop(), std::optional<unsigned long>(1));
    QVERIFY(m_desktop->isViewable(window));
    m_desktop->switchToDesktop(0);
    QTRY_COMPARE(m_desktop->currentDesktop(), std::optional<unsigned long>(0));
}

// A fullscreen application (a browser in kiosk mode, a video) holds the focus, and the user
// presses the hotkey: the popup shows above it, as the server stacks them, and the focus stays in
// the application, where the paste goes.
void PopupDesktopsTest::popupShowsAboveAFocusedFullscreenWindowWithoutTakingTheFocus()
{
    QVERIFY2(m_popup != 0, "the peer of the desktop test shows the popup");
    QVERIFY(command("hide"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_fullscreen.setProcessEnvironment(environment);
    m_fullscreen.start(QStringLiteral("xterm"), {QStringLiteral("-fullscreen")});
    QVERIFY2(m_fullscreen.waitForStarted(10000), "xterm is needed (scripts/install-deps installs it)");
    unsigned long application = 0;
    QTRY_VERIFY_WITH_TIMEOUT((application = m_desktop->activeWindow()) != 0
                                 && m_desktop->hasState(application, "_NET_WM_STATE_FULLSCREEN"),
                             20000);

    QVERIFY(command("show"));
    QTRY_VERIFY(m_desktop->isViewable(m_popup));
    // The window manager's order and the server's agree: the popup is above the application.
    QTRY_VERIFY2(m_desktop->clientStacking().indexOf(m_popup) > m_desktop->clientStacking().indexOf(application),
                 "the window manager stacks the popup below the fullscreen window");
    QTRY_VERIFY2(m_desktop->isStackedAbove(m_popup, application), "the server shows the popup below the fullscreen window");
    QCOMPARE(m_desktop->activeWindow(), application);
    QVERIFY2(m_desktop->hasInputFocus(application), "the server's input focus left the fullscreen window");
    QVERIFY(m_desktop->hasState(application, "_NET_WM_STATE_FULLSCREEN"));

    // Hidden and shown again over the same window: still above it.
    QVERIFY(command("hide"));
    QVERIFY(command("show"));
    QTRY_VERIFY(m_desktop->isViewable(m_popup));
    QTRY_VERIFY(m_desktop->isStackedAbove(m_popup, application));
    QCOMPARE(m_desktop->activeWindow(), application);

    stopProcess(m_fullscreen);
    // Its fullscreen owner gone, the popup is shown as any floating window.
    QVERIFY(command("hide"));
    QVERIFY(command("show"));
    QTRY_VERIFY(m_desktop->isViewable(m_popup));
}

ZELMIO_TEST_MAIN(PopupDesktopsTest)
#include "tst_popupdesktops_x11.moc"
