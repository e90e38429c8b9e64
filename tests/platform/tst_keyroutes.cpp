/*
 * Checks, against fake synthesizers, a fake accessibility check and a fake window list, two
 * things: how WaylandKeyRoutes picks the native ways of typing from the globals and portal a
 * session offers, and how RoutingKeySynthesizer sends each paste stroke. A stroke goes to the X11
 * route when an X11 window has the focus, and otherwise to a native route. Session builds one
 * router and keeps raw pointers to the fakes it gave away, so a case can move the focus and read
 * back what each route typed. Further cases cover choosing the paste shortcut by app id or X11
 * class, waiting for the focus to return to the remembered window, and falling back to XTEST after
 * the compositor is lost.
 */
#include "platform/RoutingKeySynthesizer.h"
#include "platform/WaylandAccessibility.h"
#include "platform/WaylandKeyRoutes.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeToplevelFocus.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <map>

using namespace std::chrono_literals;
using Native = WaylandKeyRoutes::Native;
using Shortcut = KeySynthesizer::Shortcut;
using Stroke = KeySynthesizer::Stroke;
using Toplevel = ToplevelFocus::Toplevel;
using TestSupport::FakeAccessibility;
using TestSupport::FakeKeySynthesizer;
using TestSupport::FakeToplevelFocus;

namespace {

using Globals = std::map<QByteArray, uint32_t>;

// A router over fakes: what each route typed, and the window list, stay reachable.
struct Session
{
    // These point into objects the router owns, so they stay valid only while router lives.
    FakeKeySynthesizer *x11 = nullptr;
    FakeKeySynthesizer *native = nullptr;
    FakeToplevelFocus *toplevels = nullptr;
    // Read through the x11HasFocus lambda, which captures this, so a Session must stay where it
    // was built and never be copied or moved.
    bool x11Focused = false;
    std::unique_ptr<RoutingKeySynthesizer> router;

    explicit Session(bool withNative)
    {
        RoutingKeySynthesizer::Routes routes;
        auto x11Keys = std::make_unique<FakeKeySynthesizer>();
        x11 = x11Keys.get();
        routes.x11 = std::move(x11Keys);
        routes.x11HasFocus = [this] { return x11Focused; };
        routes.native.push_back(nullptr); // a way the compositor did not offer
        if (withNative) {
            auto nativeKeys = std::make_unique<FakeKeySynthesizer>();
            native = nativeKeys.get();
            routes.native.push_back(std::move(nativeKeys));
        }
        auto windows = std::make_unique<FakeToplevelFocus>();
        toplevels = windows.get();
        routes.toplevels = std::move(windows);
        router = std::make_unique<RoutingKeySynthesizer>(std::move(routes));
        // With no key-up delay both strokes finish within the QTRY waits; the loss test raises the
        // delay to keep a key-up pending.
        router->setKeyUpDelay(0ms);
    }
};

} // namespace

// Registers Globals so it can serve as a QTest column type.
Q_DECLARE_METATYPE(Globals)

// The choice among the ways to type the paste keystroke in a Wayland session, and the router
// that sends each stroke where the focus is.
class KeyRoutesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waysFollowTheOfferedGlobals_data();
    void waysFollowTheOfferedGlobals();
    void strokeGoesWhereTheFocusIs_data();
    void strokeGoesWhereTheFocusIs();
    void terminalsAreKnownByTheirAppId_data();
    void terminalsAreKnownByTheirAppId();
    void pasteWaitsForTheFocusToComeBack();
    void pasteTypesWhereTheFocusIsAfterTheWait();
    void aLostCompositorLeavesTheStrokesToXTest_data();
    void aLostCompositorLeavesTheStrokesToXTest();
    void aWindowListThatStoppedIsNotWaitedFor();
};

void KeyRoutesTest::waysFollowTheOfferedGlobals_data()
{
    QTest::addColumn<Globals>("globals");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QList<Native>>("expected");

    // The foreign-toplevel manager is offered here but never shows up as a way of typing.
    const Globals sway{{"wl_seat", 7}, {"zwp_virtual_keyboard_manager_v1", 1}, {"zwlr_foreign_toplevel_manager_v1", 3}};
    const Globals kwin{{"wl_seat", 8}, {"org_kde_kwin_fake_input", 4}};
    QTest::newRow("sway") << sway << false << QList<Native>{Native::VirtualKeyboard};
    // With the portal as well, it follows the compositor's way in the list.
    QTest::newRow("sway, a portal too") << sway << true << QList<Native>{Native::VirtualKeyboard, Native::Portal};
    QTest::newRow("KWin") << kwin << true << QList<Native>{Native::FakeInput, Native::Portal};
    // Fake input at version 3 yields no way, while versions 4 and 5 do, so the version gates it.
    QTest::newRow("KWin's fake input without keys (v3)")
        << Globals{{"wl_seat", 8}, {"org_kde_kwin_fake_input", 3}} << false << QList<Native>{};
    // The map iterates org_kde_… before zwp_…, yet VirtualKeyboard is expected first, so
    // available() fixes the order itself.
    QTest::newRow("both compositor ways") << Globals{{"wl_seat", 7}, {"zwp_virtual_keyboard_manager_v1", 1}, {"org_kde_kwin_fake_input", 5}}
                                          << false << QList<Native>{Native::VirtualKeyboard, Native::FakeInput};
    // Without wl_seat the virtual keyboard is not offered, even though its manager is.
    QTest::newRow("a virtual keyboard but no seat") << Globals{{"zwp_virtual_keyboard_manager_v1", 1}} << false
                                                    << QList<Native>{};
    QTest::newRow("GNOME: the portal only") << Globals{{"wl_seat", 8}} << true << QList<Native>{Native::Portal};
    QTest::newRow("nothing") << Globals{{"wl_seat", 8}} << false << QList<Native>{};
}

void KeyRoutesTest::waysFollowTheOfferedGlobals()
{
    QFETCH(Globals, globals);
    QFETCH(bool, portal);
    QFETCH(QList<Native>, expected);
    // Returns the offered version, or 0 for an interface that is not offered, which is the form
    // available() queries.
    const auto offered = [&globals](const char *interface) {
        const auto found = globals.find(QByteArray(interface));
        return found == globals.end() ? 0u : found->second;
    };
    QCOMPARE(WaylandKeyRoutes::available(offered, portal), expected);
}

void KeyRoutesTest::strokeGoesWhereTheFocusIs_data()
{
    QTest::addColumn<bool>("withNative");
    QTest::addColumn<bool>("x11Focused");
    QTest::addColumn<QString>("typedBy"); // "x11", "native" or "" for nothing typed
    // True exactly in the rows that have a native way.
    QTest::addColumn<bool>("trusted");

    QTest::newRow("X11 window, a native way exists") << true << true << "x11" << true;
    QTest::newRow("native window") << true << false << "native" << true;
    QTest::newRow("X11 window, no native way") << false << true << "x11" << false;
    // Nothing can type the stroke, yet both strokes are still reported, with posted false.
    QTest::newRow("native window, no native way") << false << false << "" << false;
}

void KeyRoutesTest::strokeGoesWhereTheFocusIs()
{
    QFETCH(bool, withNative);
    QFETCH(bool, x11Focused);
    QFETCH(QString, typedBy);
    QFETCH(bool, trusted);

    Session session(withNative);
    session.x11Focused = x11Focused;
    WaylandAccessibility accessibility(*session.router, std::make_unique<FakeAccessibility>());
    TestSupport::LogCapture log;
    QCOMPARE(accessibility.isTrusted(), trusted);
    QCOMPARE(accessibility.requestTrust(), trusted);
    // The capture starts after construction, so the single note when untrusted comes from
    // isTrusted or requestTrust.
    QCOMPARE(log.notes(QStringLiteral("zelmio.accessibility")).size(), trusted ? 0 : 1);

    QList<std::pair<Stroke, bool>> reports;
    session.router->sendPaste(Shortcut::ControlV, [&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); });
    // Both strokes are reported in every row; the posted flag alone tells whether a route took
    // them.
    QTRY_COMPARE(reports.size(), 2);
    const bool typed = !typedBy.isEmpty();
    QCOMPARE(reports.first(), std::pair(Stroke::KeyDown, typed));
    QCOMPARE(reports.last(), std::pair(Stroke::KeyUp, typed));
    const QList<Stroke> both{Stroke::KeyDown, Stroke::KeyUp};
    QCOMPARE(session.x11->strokes, typedBy == u"x11" ? both : QList<Stroke>{});
    // Checked only when the session was built with a native route.
    if (session.native)
        QCOMPARE(session.native->strokes, typedBy == u"native" ? both : QList<Stroke>{});
}

void KeyRoutesTest::terminalsAreKnownByTheirAppId_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<Shortcut>("expected");

    QTest::newRow("foot") << "foot" << Shortcut::ShiftInsert;
    QTest::newRow("GNOME Terminal") << "org.gnome.Terminal" << Shortcut::ShiftInsert;
    QTest::newRow("Konsole") << "org.kde.konsole" << Shortcut::ShiftInsert;
    QTest::newRow("Alacritty") << "Alacritty" << Shortcut::ShiftInsert;
    QTest::newRow("kitty") << "kitty" << Shortcut::ShiftInsert;
    QTest::newRow("an editor") << "org.gnome.TextEditor" << Shortcut::ControlV;
    QTest::newRow("no app id") << "" << Shortcut::ControlV;
}

void KeyRoutesTest::terminalsAreKnownByTheirAppId()
{
    QFETCH(QString, appId);
    QFETCH(Shortcut, expected);

    Session session(true);
    session.toplevels->activate(Toplevel{1, appId});
    // The app id comes from the window list; an empty one falls back to ControlV.
    QCOMPARE(session.router->shortcutForFocusedWindow(), expected);

    // An X11 window answers with its own class, whatever the window list says.
    session.x11Focused = true;
    session.x11->focusedClass = KeySynthesizer::WindowClass{QStringLiteral("xterm"), QStringLiteral("XTerm")};
    // The window list still names the earlier app, but the focused X11 window's class decides.
    QCOMPARE(session.router->shortcutForFocusedWindow(), Shortcut::ShiftInsert);
}

void KeyRoutesTest::pasteWaitsForTheFocusToComeBack()
{
    Session session(true);
    const Toplevel field{1, QStringLiteral("text_field_peer")};
    const Toplevel popup{2, QStringLiteral("zelmio")};

    // The popup did not take the focus: no wait.
    session.toplevels->activate(field);
    // Remembers window 1, which the wait below compares against.
    session.router->rememberFocusedWindow();
    int ready = 0;
    session.router->whenFocusReturns(1h, [&ready] { ++ready; });
    // The field still has the focus, so the callback ran during the call, with no event loop
    // turning.
    QCOMPARE(ready, 1);

    // It did: the paste waits until the field is activated again, and runs once.
    session.toplevels->activate(popup);
    session.router->whenFocusReturns(1h, [&ready] { ++ready; });
    // No active window at all does not count as the focus coming back.
    session.toplevels->activate(std::nullopt);
    QCOMPARE(ready, 1);
    session.toplevels->activate(field);
    QCOMPARE(ready, 2);
    session.toplevels->activate(popup);
    session.toplevels->activate(field);
    // Gives queued work a chance, showing that a second return after the run does not call the
    // callback again.
    QTest::qWait(10);
    QCOMPARE(ready, 2);
}

void KeyRoutesTest::pasteTypesWhereTheFocusIsAfterTheWait()
{
    Session session(true);
    session.toplevels->activate(Toplevel{1, QStringLiteral("text_field_peer")});
    session.router->rememberFocusedWindow();
    // The focus goes to another app rather than the popup, so only the 20ms limit ends the wait.
    session.toplevels->activate(Toplevel{3, QStringLiteral("foot")}); // the user went elsewhere

    TestSupport::LogCapture log;
    int ready = 0;
    session.router->whenFocusReturns(20ms, [&ready] { ++ready; });
    // Not run at once, because the remembered window is not active.
    QCOMPARE(ready, 0);
    QTRY_COMPARE(ready, 1);
    // Waits past the limit to show that the timeout runs the callback only once.
    QTest::qWait(30);
    QCOMPARE(ready, 1);
    // Running on timeout, rather than on the focus returning, leaves one note.
    QCOMPARE(log.notes(QStringLiteral("zelmio.accessibility")).size(), 1);
}

void KeyRoutesTest::aLostCompositorLeavesTheStrokesToXTest_data()
{
    QTest::addColumn<bool>("nativeWayLost");
    QTest::addColumn<bool>("xtestPresent");
    QTest::addColumn<QString>("typedAfterBy");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("lines");

    QTest::newRow("the compositor's way lost, XTEST present") << true << true << "x11" << true << 1;
    QTest::newRow("the compositor's way lost, no XTEST") << true << false << "x11" << false << 1;
    // The portal's way survives a compositor loss, so the native route keeps typing and nothing is
    // logged.
    QTest::newRow("the portal's way stays") << false << false << "native" << true << 0;
}

// The compositor goes while a native window has the focus and a stroke is half sent.
void KeyRoutesTest::aLostCompositorLeavesTheStrokesToXTest()
{
    QFETCH(bool, nativeWayLost);
    QFETCH(bool, xtestPresent);
    QFETCH(QString, typedAfterBy);
    QFETCH(bool, trusted);
    QFETCH(int, lines);

    Session session(true);
    session.toplevels->activate(Toplevel{3, QStringLiteral("foot")});
    // This fake stands in for XTEST, present or not according to the row.
    auto xtest = std::make_unique<FakeAccessibility>();
    xtest->trusted = xtestPresent;
    WaylandAccessibility accessibility(*session.router, std::move(xtest));
    // Trusted before the loss in every row, since a native way exists.
    QVERIFY(accessibility.isTrusted());

    QList<std::pair<Stroke, bool>> reports;
    const auto report = [&reports](Stroke stroke, bool posted) { reports.append({stroke, posted}); };
    // A 20ms key-up delay keeps the key-up pending when the loss arrives.
    session.router->setKeyUpDelay(20ms);
    session.router->sendPaste(Shortcut::ShiftInsert, report);
    // Started after sendPaste so that only notes from the loss are counted.
    TestSupport::LogCapture log;
    const QString reason = QStringLiteral("the compositor closed the connection");
    session.router->compositorLost(reason, nativeWayLost);
    // The repeat adds no note, since lines is at most 1.
    session.router->compositorLost(reason, nativeWayLost); // said once
    QTRY_COMPARE(reports.size(), 2);
    // The key-up of the dead way is not claimed as sent.
    QCOMPARE(reports.last(), std::pair(Stroke::KeyUp, !nativeWayLost));
    const QStringList notes = log.notes(QStringLiteral("zelmio.wayland"));
    QCOMPARE(notes.size(), lines);
    if (lines)
        QVERIFY2(notes.first().contains(reason) && notes.first().contains(QLatin1String("XTEST types it now")),
                 qPrintable(notes.first()));

    // From here on, typing goes only through X11 exactly when the native way was lost.
    QCOMPARE(session.router->typesThroughX11Only(), nativeWayLost);
    // After the loss, trust rests on XTEST alone, unless the portal's way remains.
    QCOMPARE(accessibility.isTrusted(), trusted);
    QCOMPARE(accessibility.requestTrust(), trusted);
    // The window list stopped at the loss: its terminal is no longer taken as the focus.
    QCOMPARE(session.router->shortcutForFocusedWindow(), Shortcut::ControlV);

    // Cleared so the second paste is judged on its own.
    session.x11->strokes.clear();
    session.native->strokes.clear();
    reports.clear();
    session.router->setKeyUpDelay(0ms);
    session.router->sendPaste(Shortcut::ControlV, report);
    QTRY_COMPARE(reports.size(), 2);
    // The key-down counts as posted in every row, including the one without XTEST, because the
    // fake X11 route accepts it.
    QCOMPARE(reports.first(), std::pair(Stroke::KeyDown, true));
    const QList<Stroke> both{Stroke::KeyDown, Stroke::KeyUp};
    QCOMPARE(session.x11->strokes, typedAfterBy == u"x11" ? both : QList<Stroke>{});
    QCOMPARE(session.native->strokes, typedAfterBy == u"native" ? both : QList<Stroke>{});
}

// The popup took the focus, then the compositor went: its window list will never show the focus
// coming back, so the paste does not wait for it.
void KeyRoutesTest::aWindowListThatStoppedIsNotWaitedFor()
{
    Session session(true);
    session.toplevels->activate(Toplevel{1, QStringLiteral("text_field_peer")});
    session.router->rememberFocusedWindow();
    session.toplevels->activate(Toplevel{2, QStringLiteral("zelmio")});
    // A loss that takes the native way also stops the window list.
    session.router->compositorLost(QStringLiteral("the compositor closed the connection"), true);
    int ready = 0;
    session.router->whenFocusReturns(1h, [&ready] { ++ready; });
    // Despite the one-hour limit, the callback ran during the call.
    QCOMPARE(ready, 1);
}

ZELMIO_TEST_MAIN(KeyRoutesTest)
#include "tst_keyroutes.moc"
