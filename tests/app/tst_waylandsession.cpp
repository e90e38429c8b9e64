// Zelmio in a Wayland session (a headless sway of its own, the windows on its XWayland server)
// with a native Qt field in front: copies made natively are captured and uploaded once, and a
// card click puts the item on the clipboard through data-control, where native clients read it.
// The compositor keeps answering throughout (no clipboard bridge loop).
#include "app/AppDelegate.h"
#include "app/ZelmioApp.h"
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/ClipboardWatcher.h"
#include "services/HotkeyService.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakeAccessibility.h"
#include "support/MemorySecretStore.h"
#include "support/Screenshots.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"
#include "views/PopupWindow.h"
#include "views/components/ClipboardListView.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

using namespace std::chrono_literals;
using TestSupport::WaylandSession;

namespace {

QString testProgram(const QString &folder, const QString &name)
{
    return qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u'/' + folder + u'/' + name;
}

// Asks the compositor for its version every 250 ms, without holding up this process's loop
// (the dev service runs in it), and keeps the slowest answer; a question unanswered after
// 1 s counts as 1 s or more.
class CompositorPulse final : public QObject
{
public:
    CompositorPulse()
    {
        connect(&m_timer, &QTimer::timeout, this, &CompositorPulse::ask);
        m_timer.start(250);
    }
    qint64 slowestMs() const { return std::max(m_slowestMs, m_pending ? m_asked.elapsed() : 0); }
    int answers() const { return m_answers; }

private:
    void ask()
    {
        if (m_pending) {
            m_slowestMs = std::max(m_slowestMs, m_asked.elapsed());
            return;
        }
        m_pending = std::make_unique<QProcess>();
        connect(m_pending.get(), &QProcess::finished, this, [this] {
            m_slowestMs = std::max(m_slowestMs, m_asked.elapsed());
            if (m_pending->readAllStandardOutput().contains("\"variant\""))
                ++m_answers;
            m_pending.release()->deleteLater();
        });
        m_asked.start();
        m_pending->start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_version")});
    }

    QTimer m_timer;
    QElapsedTimer m_asked;
    std::unique_ptr<QProcess> m_pending;
    qint64 m_slowestMs = 0;
    int m_answers = 0;
};

QByteArray pngOf(QColor colour)
{
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

class WaylandSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void nativeCopiesAreUploadedOnce();
    void aCardClickWritesThroughDataControl();

private:
    QList<DevItemRoutes::RecordedRequest> uploads();

    DevService m_service;
    std::unique_ptr<WaylandSession> m_session;
    QString m_run;
};

void WaylandSessionTest::initTestCase()
{
    if (!WaylandSession::isAvailable())
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable());
    m_session = std::make_unique<WaylandSession>();
    m_run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QVERIFY(m_service.start() != 0);
    QVERIFY(m_session->startNative(testProgram(QStringLiteral("tests/platform"), QStringLiteral("text_field_peer")),
                                   {QStringLiteral("native field"), QDir::temp().filePath(m_run)}));
    QVERIFY(WaylandSession::waitForFocus(QStringLiteral("text_field_peer")));
}

void WaylandSessionTest::cleanupTestCase()
{
    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
    m_session.reset();
}

QList<DevItemRoutes::RecordedRequest> WaylandSessionTest::uploads()
{
    QList<DevItemRoutes::RecordedRequest> posts;
    for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests()) {
        if (request.method == "POST" && request.path == QLatin1String("/clipboard/items"))
            posts << request;
    }
    return posts;
}

void WaylandSessionTest::nativeCopiesAreUploadedOnce()
{
    TestSupport::SignedInApp signedIn(m_service);
    QVERIFY2(signedIn.signIn(QStringLiteral("wayland@example.com")), "the test keyring must take the session token");
    QProcess app;
    QString output;
    QVERIFY2(signedIn.startUntilReady(app, output), qPrintable(output));
    // The popup the start shows is an XWayland window that sway lets take the focus: the native
    // field is given it back, as a person clicks into it.
    QVERIFY2(QTest::qWaitFor(
                 [] {
                     WaylandSession::swaymsg({QStringLiteral("[app_id=text_field_peer]"), QStringLiteral("focus")});
                     return WaylandSession::focusedAppId() == QLatin1String("text_field_peer");
                 },
                 10000),
             qPrintable(WaylandSession::focusedAppId()));
    CompositorPulse pulse;

    const QString text = QStringLiteral("native copy with emoji 😀🎉 ") + m_run;
    QVERIFY(m_session->wlCopy(text.toUtf8()));
    QTRY_VERIFY2_WITH_TIMEOUT(uploads().size() == 1, qPrintable(output), 15000);
    QVERIFY2(uploads().constFirst().body.contains(text.toUtf8()), uploads().constFirst().body.left(400).constData());

    QVERIFY(m_session->wlCopy(pngOf(QColor(30, 90, 200)), QStringLiteral("image/png")));
    QTRY_VERIFY2_WITH_TIMEOUT(uploads().size() == 2, qPrintable(output), 15000);
    QVERIFY(uploads().constLast().body.contains("image/png"));

    // Once each: nothing more comes of the two copies.
    QTest::qWait(1500);
    QCOMPARE(uploads().size(), 2);
    QVERIFY2(pulse.answers() > 0 && pulse.slowestMs() < 1000, qPrintable(QString::number(pulse.slowestMs())));
    QVERIFY2(!output.contains(QLatin1String("clipboard goes through X11")), qPrintable(output));

    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    signedIn.signOut();
}

void WaylandSessionTest::aCardClickWritesThroughDataControl()
{
    // The app's own services in this process: the desktop's pasteboard (the Wayland one), a
    // keyring and trust of the tests' own, so no keystroke is typed.
    TestSupport::DesktopFakes fakes;
    auto services = TestSupport::makeAppServices(fakes, {.browser = true, .keyring = true});
    DevStore &store = m_service.store();
    DevStore::Account &account = store.createAccount(QStringLiteral("card@example.com"), QStringLiteral("pw"));
    account.verified = true;
    fakes.keyring->setValue(QStringLiteral("auth.token"), store.issueToken(account.id));
    services->config().setApiBaseUrl(m_service.apiBaseUrl());
    services->config().setWsBaseUrl(m_service.wsBaseUrl());
    fakes.accessibility->trusted = true; // the paste keystroke goes to the fake

    AppDelegate delegate(*services, ZelmioApp::windows(*services));
    delegate.setDelays(10ms, 10ms);
    QVERIFY(TestSupport::await(delegate.applicationDidFinishLaunching({})));
    QTRY_VERIFY(delegate.popupWindow() && delegate.popupWindow()->isVisible());
    CompositorPulse pulse;
    QSignalSpy captured(&Notifications::shared(), &Notifications::clipboardChanged);

    const QString text = QStringLiteral("a card's text 😀 ") + m_run;
    QVERIFY(m_session->wlCopy(text.toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(captured.size(), 1, 15000);
    // Another client takes the clipboard next, so the click's write is what wl-paste finds.
    QVERIFY(m_session->wlCopy("something else " + m_run.toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(captured.size(), 2, 15000);
    auto *list = delegate.popupWindow()->findChild<ClipboardListView *>();
    QVERIFY(list);
    QTRY_VERIFY(list->model() && list->model()->rowCount() == 2);
    const QModelIndex card = list->model()->index(1, 0); // newest first: the earlier copy
    const QRect body = list->targetRect(card, ClipboardCardView::Target::Body);
    QVERIFY(!body.isEmpty());
    TestSupport::saveScreenshot(delegate.popupWindow(), QStringLiteral("wayland_popup_before_card_click"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body.center().x(), body.top() + 20));
    QTRY_COMPARE_WITH_TIMEOUT(WaylandSession::wlPaste(), std::optional<QByteArray>(text.toUtf8()), 10000);
    // Our own write is no capture.
    QTest::qWait(1000);
    QCOMPARE(captured.size(), 2);
    QVERIFY2(pulse.slowestMs() < 1000, qPrintable(QString::number(pulse.slowestMs())));
    services->watcher().stop();
    services->webSocket().disconnect();
}

ZELMIO_TEST_MAIN(WaylandSessionTest)
#include "tst_waylandsession.moc"
