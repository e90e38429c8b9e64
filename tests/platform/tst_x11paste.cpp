#include "XFocusWindow.h"

#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

using namespace std::chrono_literals;
using Stroke = KeySynthesizer::Stroke;

namespace {

// Control goes down first, so the V events carry it; the key-up releases in reverse order.
const QStringList kCtrlV{QStringLiteral("down Control_L"), QStringLiteral("down v+Control"),
                         QStringLiteral("up v+Control"), QStringLiteral("up Control_L+Control")};

} // namespace

// The paste keystroke typed through XTEST into another client's focused window.
class X11PasteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trustedWhenTheServerHasXTest();
    void focusedWindowReceivesCtrlV();
    void keysAreReleasedWhenTheSynthesizerGoesFirst();
};

void X11PasteTest::trustedWhenTheServerHasXTest()
{
    const auto accessibility = Accessibility::createDefault();
    TestSupport::LogCapture log;
    QVERIFY(accessibility->isTrusted());
    QVERIFY(accessibility->requestTrust());
    QVERIFY(log.lines().isEmpty()); // nothing to ask the user for
}

void X11PasteTest::focusedWindowReceivesCtrlV()
{
    XFocusWindow window;
    QVERIFY(window.showFocused());

    const auto synthesizer = KeySynthesizer::createDefault();
    QCOMPARE(synthesizer->keyUpDelay(), 20ms);
    synthesizer->setKeyUpDelay(1ms);
    QList<std::pair<Stroke, bool>> reports;
    synthesizer->sendPaste([&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); });
    QCOMPARE(reports, (QList<std::pair<Stroke, bool>>{{Stroke::KeyDown, true}}));

    QCOMPARE(window.waitForKeyEvents(4), kCtrlV);
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), std::pair(Stroke::KeyUp, true));
}

void X11PasteTest::keysAreReleasedWhenTheSynthesizerGoesFirst()
{
    XFocusWindow window;
    QVERIFY(window.showFocused());

    auto synthesizer = KeySynthesizer::createDefault();
    synthesizer->setKeyUpDelay(1h);
    synthesizer->sendPaste();
    synthesizer.reset(); // before its key-up was due
    QCOMPARE(window.waitForKeyEvents(4), kCtrlV);
}

ZELMIO_TEST_MAIN(X11PasteTest)
#include "tst_x11paste.moc"
