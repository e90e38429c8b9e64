#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "platform/X11Accessibility.h"
#include "platform/X11KeySynthesizer.h"
#include "services/HotkeyService.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QProcess>

#include <X11/Xlib.h>

using namespace std::chrono_literals;
using Stroke = KeySynthesizer::Stroke;
using TestSupport::LogCapture;

namespace {

// Our backends open their own X connections from DISPLAY; the application's own windows stay on
// the test display Qt connected to at start.
class DisplayOverride final
{
public:
    explicit DisplayOverride(const QByteArray &display)
        : m_previous(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display);
    }
    ~DisplayOverride() { qputenv("DISPLAY", m_previous); }

private:
    QByteArray m_previous;
};

QList<std::pair<Stroke, bool>> pasteReports()
{
    const auto synthesizer = std::make_unique<X11KeySynthesizer>();
    synthesizer->setKeyUpDelay(0ms);
    QList<std::pair<Stroke, bool>> reports;
    synthesizer->sendPaste(KeySynthesizer::Shortcut::ControlV, [&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); });
    (void)QTest::qWaitFor([&reports] { return reports.size() == 2; }, 5000); // compared by the caller
    return reports;
}

const QList<std::pair<Stroke, bool>> kNothingPosted{{Stroke::KeyDown, false}, {Stroke::KeyUp, false}};

} // namespace

// On X11, but with no X server to reach, or one without XTEST: hotkey and paste report their
// failure, nothing ends the process.
class X11UnreachableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noDisplay();
    void displayWithoutXTest();
};

void X11UnreachableTest::noDisplay()
{
    const DisplayOverride display(":4711");
    LogCapture log;
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(QStringLiteral(
        "⚡️ [HotkeyService] Failed to install event handler: cannot open X display \":4711\"")));
    TestSupport::services().hotkey().unregister();

    QCOMPARE(pasteReports(), kNothingPosted);
    const auto accessibility = std::make_unique<X11Accessibility>();
    QVERIFY(!accessibility->isTrusted());
}

void X11UnreachableTest::displayWithoutXTest()
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                         QStringLiteral("-noreset"),
                                         QStringLiteral("-extension"), QStringLiteral("XTEST")});
    QVERIFY2(server.waitForStarted(5000), "Xvfb is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000); // the display number, once it listens
    const QByteArray number = server.readLine().trimmed();
    const DisplayOverride display(":" + number);
    // Many X servers start and stop on a busy test machine: wait until this one accepts clients.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            Display *probe = XOpenDisplay(nullptr);
            if (probe)
                XCloseDisplay(probe);
            return probe != nullptr;
        }(),
        10000);

    const auto accessibility = std::make_unique<X11Accessibility>();
    QVERIFY(!accessibility->isTrusted());
    LogCapture log;
    QVERIFY(!accessibility->requestTrust());
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(log.notes(QStringLiteral("zelmio.accessibility")),
             QStringList(QStringLiteral("Cannot type the paste keystroke: the X server has no XTEST extension")));
    QCOMPARE(pasteReports(), kNothingPosted);

    // the hotkey needs no XTEST: it is grabbed on that server
    log.clear();
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(QStringLiteral("⚡️ [HotkeyService] Hotkey registered successfully")));
    TestSupport::services().hotkey().unregister();

    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

ZELMIO_TEST_MAIN(X11UnreachableTest)
#include "tst_x11unreachable.moc"
