#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "platform/X11Accessibility.h"
#include "platform/X11KeySynthesizer.h"
#include "services/HotkeyService.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

using namespace std::chrono_literals;
using Stroke = KeySynthesizer::Stroke;

// Off X11 (here the offscreen platform) the hotkey, the paste keystroke and the trust check
// report their failure and the rest of the application carries on.
class WithoutX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hotkeyLogsItsFailure();
    void pasteReportsItsFailure();
    void notTrustedAndSaysWhy();
};

void WithoutX11Test::hotkeyLogsItsFailure()
{
    TestSupport::LogCapture log;
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(QStringLiteral(
        "⚡️ [HotkeyService] Failed to install event handler: not running on X11 (platform offscreen)")));
    TestSupport::services().hotkey().unregister();
}

void WithoutX11Test::pasteReportsItsFailure()
{
    const auto synthesizer = std::make_unique<X11KeySynthesizer>();
    synthesizer->setKeyUpDelay(0ms);
    QList<std::pair<Stroke, bool>> reports;
    synthesizer->sendPaste(KeySynthesizer::Shortcut::ControlV, [&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); });
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports, (QList<std::pair<Stroke, bool>>{{Stroke::KeyDown, false}, {Stroke::KeyUp, false}}));
    QVERIFY(!synthesizer->focusedWindowClass()); // so the paste falls back to Ctrl+V
}

void WithoutX11Test::notTrustedAndSaysWhy()
{
    const auto accessibility = std::make_unique<X11Accessibility>();
    TestSupport::LogCapture log;
    QVERIFY(!accessibility->isTrusted());
    QVERIFY(!accessibility->requestTrust());
    QCOMPARE(log.lines(), QStringList()); // a note of its own: standard error, not standard output
    QCOMPARE(log.notes(QStringLiteral("zelmio.accessibility")),
             QStringList(QStringLiteral("Cannot type the paste keystroke: not running on X11 (platform offscreen)")));
}

ZELMIO_TEST_MAIN(WithoutX11Test)
#include "tst_withoutx11.moc"
