// The paste into a native Wayland window of a KDE Plasma desktop (a headless KWin with XWayland,
// tests/support/kwin-session), with the desktop's pieces this process got as the application
// gets them: what goes onto the clipboard goes through data-control, and the keystroke into
// the native Qt field in front through KWin's fake input, which KWin offers this program
// because the session's desktop entry for it asks, as the installed one does for the
// application. The popup is an X11 window, clicked through XTEST as a person's mouse would.
#include "PopupViewHarness.h"
#include "platform/KdeFakeInput.h"
#include "platform/RoutingKeySynthesizer.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandPasteboard.h"
#include "platform/XTestClient.h"
#include "support/NativeTextField.h"
#include "support/RawShell.h"
#include "support/ServiceFixture.h"

#include "app/ZelmioApp.h"
#include "platform/Accessibility.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "platform/PlatformParts.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"
#include "views/PopupWindow.h"

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Shortcut = KeySynthesizer::Shortcut;

namespace {

// The desktop's pieces, on a connection given more time than the application's two seconds:
// KWin reads through the whole executable of a client its desktop entry names as it connects,
// which takes seconds for a test program built with the sanitizers (an installed Zelmio is a
// small fraction of its size).
PlatformParts kwinParts()
{
    PlatformParts parts = TestSupport::fakeParts({.keyring = true});
    QString error;
    parts.waylandConnection = WaylandConnection::open(&error, 30000);
    if (!parts.waylandConnection)
        qWarning().noquote() << u"No connection to KWin: "_s + error;
    return parts;
}

} // namespace

class PopupKwinTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theDesktopsPiecesGoThroughKWin();
    void anItemWrittenThroughDataControlIsPastedByFakeInput();
    void clickedCardsArePastedIntoTheNativeField();
    void aCardClickedOverAnX11TerminalIsTypedThroughXTest();

private:
    void openPopup();
    void clickCard(const ClipboardEntry &item);
    static RoutingKeySynthesizer *router()
    {
        return qobject_cast<RoutingKeySynthesizer *>(&TestSupport::services().keySynthesizer());
    }

    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    AppWindows m_windows;
    XTestClient m_pointer;
    std::unique_ptr<PopupWindow> m_popup;
    TestSupport::NativeTextField m_field;
};

void PopupKwinTest::initTestCase()
{
    const bool ready = QGuiApplication::platformName() == u"xcb"_s && TestSupport::services().waylandConnection()
                       && qEnvironmentVariable("XDG_CURRENT_DESKTOP") == u"KDE" && m_pointer.isOpen();
    if (!ready)
        ZELMIO_SKIP_OR_FAIL(u"needs the headless KDE desktop of tests/support/kwin-session"_s);
    m_fixture = std::make_unique<TestSupport::ServiceFixture>();
    m_windows = ZelmioApp::windows(TestSupport::services());
    QVERIFY(m_field.start(u"native field"_s));
    // A new window gets the keyboard focus.
    QTRY_VERIFY_WITH_TIMEOUT(m_field.hasFocus(), 20000);
}

void PopupKwinTest::cleanupTestCase()
{
    m_popup.reset();
}

void PopupKwinTest::openPopup()
{
    if (!m_popup)
        m_popup = std::make_unique<PopupWindow>(TestSupport::services(), m_windows.makePopupContent);
    TestSupport::showPopupPanel(*m_popup);
}

void PopupKwinTest::clickCard(const ClipboardEntry &item)
{
    const QPoint card = TestSupport::cardBodyOnScreen(*m_popup, item.id);
    QVERIFY2(!card.isNull(), "the card is listed");
    m_pointer.click(card);
}

void PopupKwinTest::theDesktopsPiecesGoThroughKWin()
{
    // KWin looked this program up by its executable and found the session's desktop entry.
    const auto fakeInput = TestSupport::services().waylandConnection()->global("org_kde_kwin_fake_input");
    QVERIFY2(fakeInput, "KWin offers its fake input to a program whose desktop entry lists it");
    QVERIFY2(fakeInput->version >= KdeFakeInput::kKeysSince, qPrintable(u"version %1"_s.arg(fakeInput->version)));
    QVERIFY2(router(), "in a Wayland session the keystroke is routed by the focus");
    QVERIFY(router()->typesIntoNativeWindows());
    QVERIFY(TestSupport::services().accessibility().isTrusted());
    auto *pasteboard = qobject_cast<WaylandPasteboard *>(&TestSupport::services().pasteboard());
    QVERIFY2(pasteboard, "KWin offers data-control: the clipboard goes through it");
    QCOMPARE(pasteboard->protocolName(), QByteArray("zwlr_data_control_manager_v1"));
}

void PopupKwinTest::anItemWrittenThroughDataControlIsPastedByFakeInput()
{
    RoutingKeySynthesizer *keys = router();
    QVERIFY(keys && keys->typesIntoNativeWindows());
    QVERIFY(m_field.hasFocus());
    // X11 has no focus while the native field has it: the native way types.
    QVERIFY(keys->route() != nullptr);
    // KWin names no application to us (it has no window list for clients): the ordinary shortcut.
    QCOMPARE(keys->shortcutForFocusedWindow(), Shortcut::ControlV);

    const QString text = u"written through data-control ✓ "_s;
    TestSupport::services().pasteboard().writeText(text);
    // Another native client reads it: the compositor holds our offer.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(TestSupport::WaylandSession::wlPaste().value_or(QByteArray())), text, 5000);
    QList<std::pair<KeySynthesizer::Stroke, bool>> reports;
    keys->sendPaste(Shortcut::ControlV, [&reports](KeySynthesizer::Stroke stroke, bool posted) {
        reports.append({stroke, posted});
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_field.text(), text, 10000);
    QTRY_COMPARE(reports.size(), 2);
    QVERIFY(reports.first().second && reports.last().second);
}

void PopupKwinTest::clickedCardsArePastedIntoTheNativeField()
{
    const QString before = m_field.text();
    const ClipboardEntry first = m_fixture->addText(u"first 🌍 'card' $HOME "_s);
    openPopup();
    TestSupport::saveScreenshot(m_popup.get(), u"popup_kwin"_s);
    // KWin leaves the focus where it was: the popup never takes it.
    QVERIFY(m_field.hasFocus());
    clickCard(first);
    QTRY_COMPARE_WITH_TIMEOUT(m_field.text(), before + u"first 🌍 'card' $HOME "_s, 10000);
    QVERIFY(!m_popup->isVisible());

    // And again: the way stays open.
    const ClipboardEntry second = m_fixture->addText(u"second"_s);
    openPopup();
    clickCard(second);
    QTRY_COMPARE_WITH_TIMEOUT(m_field.text(), before + u"first 🌍 'card' $HOME second"_s, 10000);
    QVERIFY(m_field.hasFocus());
}

// With KWin's placeholder out of the way, an X11 window that has the focus is still XTEST's.
void PopupKwinTest::aCardClickedOverAnX11TerminalIsTypedThroughXTest()
{
    if (!TestSupport::XtermReceiving::isInstalled())
        ZELMIO_SKIP_OR_FAIL(u"needs xterm (scripts/install-deps)"_s);
    const QString text = u"echo $HOME 'typed' & done #42"_s;
    const ClipboardEntry item = m_fixture->addText(text);
    TestSupport::XtermReceiving xterm(text);
    QVERIFY(xterm.start());
    // KWin gives the new window the focus: the router sees an X11 window's.
    const auto focusedClass = [] { return router()->focusedWindowClass().value_or(KeySynthesizer::WindowClass{}).className; };
    QTRY_COMPARE_WITH_TIMEOUT(focusedClass(), u"XTerm"_s, 10000);
    // The field writes its focus down when it hears of the change, a moment after KWin made it.
    QTRY_VERIFY(!m_field.hasFocus());

    openPopup();
    clickCard(item);
    QTRY_COMPARE_WITH_TIMEOUT(xterm.received(), text, 10000);
    QVERIFY(!m_popup->isVisible());
}

ZELMIO_TEST_MAIN_WITH(PopupKwinTest, kwinParts())
#include "tst_popup_kwin.moc"
