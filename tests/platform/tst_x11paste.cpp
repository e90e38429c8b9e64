/*
 * Checks the X11 key synthesizer against a real X server. XFocusWindow acts as the other client:
 * its focused window receives the synthesized events and records them. The tests cover the trust
 * check and the delivery of Ctrl+V and Shift+Insert with their key-ups. They also cover the
 * release of keys when the synthesizer is destroyed early, the reading of the focused window's
 * class and the shortcut chosen from it, and telling a real focused window from the window
 * manager's placeholder. Each expected event is written as direction, key name and the modifiers
 * in effect on it.
 */
#include "XFocusWindow.h"

#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "platform/X11Accessibility.h"
#include "platform/X11KeySynthesizer.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

using namespace std::chrono_literals;
using Stroke = KeySynthesizer::Stroke;
using Shortcut = KeySynthesizer::Shortcut;
using Focus = XFocusWindow::Focus;

namespace {

// Control goes down first, so the V events carry it; the key-up releases in reverse order.
const QStringList kCtrlV{QStringLiteral("down Control_L"), QStringLiteral("down v+Control"),
                         QStringLiteral("up v+Control"), QStringLiteral("up Control_L+Control")};
// Same order as kCtrlV, with Shift as the modifier and Insert as the key.
const QStringList kShiftInsert{QStringLiteral("down Shift_L"), QStringLiteral("down Insert+Shift"),
                               QStringLiteral("up Insert+Shift"), QStringLiteral("up Shift_L+Shift")};

} // namespace

// Lets XFocusWindow::Focus serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(XFocusWindow::Focus)

// The paste keystroke typed through XTEST into another client's focused window.
class X11PasteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trustedWhenTheServerHasXTest();
    void focusedWindowReceivesCtrlV();
    void keysAreReleasedWhenTheSynthesizerGoesFirst();
    void shiftInsertReachesTheFocusedWindow();
    void focusedWindowClass_data();
    void focusedWindowClass();
    void anX11WindowHasTheFocusUnlessOnlyThePlaceholderHasIt_data();
    void anX11WindowHasTheFocusUnlessOnlyThePlaceholderHasIt();
};

// With XTEST on the server, both the trust check and the trust request succeed.
void X11PasteTest::trustedWhenTheServerHasXTest()
{
    const auto accessibility = std::make_unique<X11Accessibility>();
    TestSupport::LogCapture log;
    QVERIFY(accessibility->isTrusted());
    QVERIFY(accessibility->requestTrust());
    QVERIFY(log.lines().isEmpty()); // nothing to ask the user for
}

void X11PasteTest::focusedWindowReceivesCtrlV()
{
    XFocusWindow window;
    QVERIFY(window.showFocused());

    const auto synthesizer = std::make_unique<X11KeySynthesizer>();
    // The default key-up delay is 20 ms; lowering it to 1 ms keeps the test short while still
    // going through the delayed key-up.
    QCOMPARE(synthesizer->keyUpDelay(), 20ms);
    synthesizer->setKeyUpDelay(1ms);
    QList<std::pair<Stroke, bool>> reports;
    synthesizer->sendPaste(KeySynthesizer::Shortcut::ControlV, [&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); });
    // The key-down is reported during the sendPaste call and the key-up only after the delay, so
    // right after the call exactly one report exists.
    QCOMPARE(reports, (QList<std::pair<Stroke, bool>>{{Stroke::KeyDown, true}}));

    // Four events: two presses and two releases, in the order given by kCtrlV.
    QCOMPARE(window.waitForKeyEvents(4), kCtrlV);
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), std::pair(Stroke::KeyUp, true));
}

void X11PasteTest::keysAreReleasedWhenTheSynthesizerGoesFirst()
{
    XFocusWindow window;
    QVERIFY(window.showFocused());

    auto synthesizer = std::make_unique<X11KeySynthesizer>();
    // With a one-hour delay the key-up timer cannot fire during the test, so only the destruction
    // below can send the releases.
    synthesizer->setKeyUpDelay(1h);
    synthesizer->sendPaste(KeySynthesizer::Shortcut::ControlV);
    synthesizer.reset(); // before its key-up was due
    // All four events still arrive: destroying the synthesizer sends the pending key-ups instead
    // of leaving Control and V held down.
    QCOMPARE(window.waitForKeyEvents(4), kCtrlV);
}

void X11PasteTest::shiftInsertReachesTheFocusedWindow()
{
    XFocusWindow window;
    QVERIFY(window.showFocused());
    const auto synthesizer = std::make_unique<X11KeySynthesizer>();
    synthesizer->setKeyUpDelay(1ms);
    synthesizer->sendPaste(Shortcut::ShiftInsert);
    QCOMPARE(window.waitForKeyEvents(4), kShiftInsert);
}

void X11PasteTest::focusedWindowClass_data()
{
    QTest::addColumn<QString>("instanceName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("named");
    // The test expects Shift+Insert for each named row below, whatever way the focus is set.
    QTest::newRow("the focused window") << QStringLiteral("xterm") << QStringLiteral("XTerm") << Focus::Window << true;
    QTest::newRow("a window inside it") << QStringLiteral("kitty") << QStringLiteral("kitty") << Focus::InnerWindow
                                        << true;
    QTest::newRow("focus following the pointer")
        << QStringLiteral("konsole") << QStringLiteral("konsole") << Focus::FollowPointer << true;
    // Empty names: the test expects no class at all and the Ctrl+V fallback.
    QTest::newRow("a window without a class") << QString() << QString() << Focus::Window << false;
}

// Read by the synthesizer on its own connection from the window of another client.
void X11PasteTest::focusedWindowClass()
{
    QFETCH(QString, instanceName);
    QFETCH(QString, className);
    QFETCH(Focus, focus);
    QFETCH(bool, named);
    XFocusWindow window(instanceName, className);
    QVERIFY(window.showFocused(focus));
    const auto synthesizer = std::make_unique<X11KeySynthesizer>();
    const std::optional<KeySynthesizer::WindowClass> found = synthesizer->focusedWindowClass();
    QCOMPARE(found.has_value(), named);
    if (named) {
        QCOMPARE(found->instanceName, instanceName);
        QCOMPARE(found->className, className);
        QCOMPARE(synthesizer->shortcutForFocusedWindow(), Shortcut::ShiftInsert);
    } else {
        QCOMPARE(synthesizer->shortcutForFocusedWindow(), Shortcut::ControlV);
    }
}

void X11PasteTest::anX11WindowHasTheFocusUnlessOnlyThePlaceholderHasIt_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("x11Window");
    QTest::newRow("the window") << Focus::Window << true;
    QTest::newRow("a window inside it") << Focus::InnerWindow << true;
    QTest::newRow("a toolkit's input-only focus window") << Focus::InputOnlyInner << true;
    // Only the placeholder row expects false; an input-only child window that a toolkit focuses
    // still counts as an X11 window having the focus.
    QTest::newRow("the window manager's placeholder") << Focus::Placeholder << false;
}

// What the router of a Wayland session asks before it types through XTEST.
void X11PasteTest::anX11WindowHasTheFocusUnlessOnlyThePlaceholderHasIt()
{
    QFETCH(Focus, focus);
    QFETCH(bool, x11Window);
    XFocusWindow window(QStringLiteral("field"), QStringLiteral("Field"));
    QVERIFY(window.showFocused(focus));
    // Confirms the focus was set up as requested, so a false result below comes from the
    // synthesizer and not from a failed setup.
    QVERIFY(window.hasFocus());
    X11KeySynthesizer synthesizer;
    QCOMPARE(synthesizer.x11WindowHasFocus(), x11Window);
}

ZELMIO_TEST_MAIN(X11PasteTest)
#include "tst_x11paste.moc"
