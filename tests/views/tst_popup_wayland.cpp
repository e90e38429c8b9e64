// The history popup in a Wayland session (a headless sway, the popup on its XWayland server as
// the application's windows are), clicked through a pointer of the compositor's seat: the card's
// text is pasted into the application the user was typing in, native or X11, although sway
// gives the popup the focus while it is up; the compositor keeps answering throughout.
#include "PopupViewHarness.h"
#include "support/ServiceFixture.h"
#include "support/VirtualPointer.h"

#include "app/ZelmioApp.h"
#include "platform/Accessibility.h"
#include "platform/WaylandConnection.h"
#include "support/Await.h"
#include "support/PastePeer.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"
#include "viewmodels/MainViewModel.h"
#include "views/ClipboardPopupView.h"
#include "views/PopupHeader.h"
#include "views/PopupWindow.h"
#include "views/components/IconButton.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using TestSupport::PastePeer;
using TestSupport::WaylandSession;
using Application = PastePeer::Application;

class PopupWaylandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void clickedCardIsPastedIntoTheWindowTypedIn_data();
    void clickedCardIsPastedIntoTheWindowTypedIn();
    void closeMarkHidesThePopupAtTheFirstClick();
    void theSameCardClickedInTwoShowsInARowIsPastedTwice();

private:
    void openPopup();
    ClipboardPopupView &view() const { return *qobject_cast<ClipboardPopupView *>(m_popup->content()); }

    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<TestSupport::VirtualPointer> m_pointer;
    AppWindows m_windows;
    std::unique_ptr<PopupWindow> m_popup;
    std::unique_ptr<WaylandSession> m_session;
};

void PopupWaylandTest::initTestCase()
{
    const QStringList applications{u"foot"_s, u"xterm"_s};
    if (!WaylandSession::isAvailable(applications))
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable(applications));
    QString error;
    m_connection = WaylandConnection::open(&error);
    QVERIFY2(m_connection, qPrintable(error));
    m_pointer = std::make_unique<TestSupport::VirtualPointer>(*m_connection, QGuiApplication::primaryScreen()->size());
    QVERIFY2(m_pointer->isOpen(), "sway offers the virtual pointer");
    m_fixture = std::make_unique<TestSupport::ServiceFixture>();
    QVERIFY(TestSupport::services().accessibility().isTrusted());
    m_windows = ZelmioApp::windows(TestSupport::services());
}

void PopupWaylandTest::init()
{
    m_fixture->reset();
    m_session = std::make_unique<WaylandSession>();
}

void PopupWaylandTest::cleanup()
{
    m_popup.reset();
    m_session.reset();
    QVERIFY(WaylandSession::versionAnswerMs() >= 0);
}

void PopupWaylandTest::openPopup()
{
    m_popup = std::make_unique<PopupWindow>(TestSupport::services(), m_windows.makePopupContent);
    view().viewModel().setToastDuration(20ms);
    m_popup->showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(m_popup.get()));
    TestSupport::waitForLoad(view().viewModel());
}

void PopupWaylandTest::clickedCardIsPastedIntoTheWindowTypedIn_data()
{
    QTest::addColumn<Application>("application");
    QTest::addColumn<QString>("appId");

    QTest::newRow("a native Qt field") << Application::TextField << u"text_field_peer"_s;
    QTest::newRow("foot") << Application::Foot << u"foot"_s;
    QTest::newRow("xterm on XWayland") << Application::XTerm << u"XTerm"_s;
}

// A real application in front, typed into as a person would: the card's text arrives as its
// input, whether it pastes on Ctrl+V or, as a terminal, on Shift+Insert.
void PopupWaylandTest::clickedCardIsPastedIntoTheWindowTypedIn()
{
    QFETCH(Application, application);
    QFETCH(QString, appId);

    const QString text = u"echo $HOME 'pasted' ✓ & done #42"_s;
    const ClipboardEntry item = m_fixture->addText(text);
    PastePeer peer;
    QVERIFY(peer.start(*m_session, application, text));
    QVERIFY(WaylandSession::waitForFocus(appId));

    openPopup();
    // sway gives the new window the focus: the paste must wait until it is back.
    QVERIFY(WaylandSession::waitForFocus(u"Zelmio"_s, 5000));
    TestSupport::saveScreenshot(m_popup.get(), u"popup_wayland_"_s + PastePeer::name(application));
    const QPoint card = TestSupport::cardBodyOnScreen(*m_popup, item.id);
    QVERIFY(!card.isNull());
    m_pointer->click(card);

    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), text, 10000);
    QVERIFY(!m_popup->isVisible());
    // No clipboard bridge loop: the compositor answers at once, also a moment later.
    for (int i = 0; i < 3; ++i) {
        const qint64 answer = WaylandSession::versionAnswerMs();
        QVERIFY2(answer >= 0 && answer < 1000, qPrintable(u"swaymsg answered after %1 ms"_s.arg(answer)));
        QTest::qWait(300);
    }
}

void PopupWaylandTest::closeMarkHidesThePopupAtTheFirstClick()
{
    openPopup();
    auto *header = view().findChild<PopupHeader *>();
    QVERIFY(header);
    QWidget *close = header->closeButton();
    m_pointer->click(close->mapToGlobal(close->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_popup->isVisible(), 3000);
}

// One paste, the popup shown again at once and the same spot clicked: a second paste. The
// pointer is far quicker than a hand, yet each click must reach the card as one of its own.
void PopupWaylandTest::theSameCardClickedInTwoShowsInARowIsPastedTwice()
{
    const QString text = u"pasted twice ✓"_s;
    const ClipboardEntry item = m_fixture->addText(text);
    PastePeer peer;
    QVERIFY(peer.start(*m_session, Application::TextField, text + text));
    QVERIFY(WaylandSession::waitForFocus(u"text_field_peer"_s));

    openPopup();
    QVERIFY(WaylandSession::waitForFocus(u"Zelmio"_s, 5000));
    const QPoint spot = TestSupport::cardBodyOnScreen(*m_popup, item.id);
    QVERIFY(!spot.isNull());
    m_pointer->click(spot);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), text, 10000);
    QVERIFY(WaylandSession::waitForFocus(u"text_field_peer"_s));

    openPopup();
    QVERIFY(WaylandSession::waitForFocus(u"Zelmio"_s, 5000));
    QCOMPARE(TestSupport::cardBodyOnScreen(*m_popup, item.id), spot);
    m_pointer->click(spot);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), text + text, 10000);
}

ZELMIO_TEST_MAIN_WITH(PopupWaylandTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_popup_wayland.moc"
