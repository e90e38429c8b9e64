// Our own connection to the compositor, against the headless sway of wayland-session.
#include "platform/WaylandConnection.h"
#include "support/ScopedEnv.h"
#include "support/TestMain.h"
#include "support/WaylandSession.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <wayland-client.h>

using TestSupport::WaylandSession;

namespace {


void markDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

} // namespace

class WaylandConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsTheGlobalsAndBindsWithinTheirVersions();
    void eventsArriveThroughTheMainLoop();
    void aProtocolErrorIsReportedOnceAsLost();
    void noCompositorGivesNoConnection_data();
    void noCompositorGivesNoConnection();
};

void WaylandConnectionTest::initTestCase()
{
    if (!WaylandSession::isAvailable())
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable());
}

void WaylandConnectionTest::listsTheGlobalsAndBindsWithinTheirVersions()
{
    QString error;
    const auto connection = WaylandConnection::open(&error);
    QVERIFY2(connection, qPrintable(error));
    QVERIFY(connection->isConnected());
    QVERIFY(connection->global("wl_seat"));
    const auto dataControl = connection->global("zwlr_data_control_manager_v1");
    QVERIFY(dataControl);
    QCOMPARE(dataControl->version, 2u);
    QVERIFY(!connection->global("no_such_interface_v1"));

    // The lower of what we know and what it offers.
    auto *manager = connection->bind<zwlr_data_control_manager_v1>(&zwlr_data_control_manager_v1_interface, 1);
    QVERIFY(manager);
    QCOMPARE(wl_proxy_get_version(reinterpret_cast<wl_proxy *>(manager)), 1u);
    zwlr_data_control_manager_v1_destroy(manager);
    // Below the version asked for: not bound.
    QVERIFY(!connection->bind(&zwlr_data_control_manager_v1_interface, 2, 3));
    QVERIFY(connection->roundtrip());
}

void WaylandConnectionTest::eventsArriveThroughTheMainLoop()
{
    QString error;
    const auto connection = WaylandConnection::open(&error);
    QVERIFY2(connection, qPrintable(error));
    // The request leaves with the flush and its answer is read by the notifier: no call here
    // waits for the compositor.
    bool done = false;
    static const wl_callback_listener listener = {&markDone};
    wl_callback *sync = wl_display_sync(connection->display());
    wl_callback_add_listener(sync, &listener, &done);
    connection->flush();
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    wl_callback_destroy(sync);

    // Requests nobody flushed leave when the loop is about to sleep.
    done = false;
    sync = wl_display_sync(connection->display());
    wl_callback_add_listener(sync, &listener, &done);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    QVERIFY(done);
    wl_callback_destroy(sync);
}

void WaylandConnectionTest::aProtocolErrorIsReportedOnceAsLost()
{
    QString error;
    const auto connection = WaylandConnection::open(&error);
    QVERIFY2(connection, qPrintable(error));
    QSignalSpy lost(connection.get(), &WaylandConnection::lost);
    // Binding a global that does not exist is a protocol error: the compositor closes the
    // connection.
    wl_registry *registry = wl_display_get_registry(connection->display());
    auto *seat = static_cast<wl_proxy *>(wl_registry_bind(registry, 0xFFFFFF, &wl_seat_interface, 1));
    connection->flush();
    const auto release = qScopeGuard([&] {
        wl_proxy_destroy(seat);
        wl_registry_destroy(registry);
    });
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QVERIFY(!connection->isConnected());
    QVERIFY(!lost.at(0).at(0).toString().isEmpty());
    // A dead connection binds nothing and waits for nothing.
    QVERIFY(!connection->bind(&wl_seat_interface, 1));
    QVERIFY(!connection->roundtrip(100));
    QTest::qWait(50);
    QCOMPARE(lost.size(), 1);
}

void WaylandConnectionTest::noCompositorGivesNoConnection_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("unset") << QString();
    QTest::newRow("no socket there") << QStringLiteral("/nonexistent/wayland-9");
    QTest::newRow("a socket that never answers") << QStringLiteral("silent");
}

void WaylandConnectionTest::noCompositorGivesNoConnection()
{
    QFETCH(QString, display);
    QTemporaryDir folder;
    QLocalServer silent; // accepts and never says a word
    if (display == QLatin1String("silent")) {
        display = folder.filePath(QStringLiteral("wayland-silent"));
        QVERIFY(silent.listen(display));
    }
    TestSupport::ScopedEnv variable("WAYLAND_DISPLAY", display.isNull() ? QByteArray() : display.toLocal8Bit());
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!WaylandConnection::open(&error, 300));
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!error.isEmpty());
}

ZELMIO_TEST_MAIN(WaylandConnectionTest)
#include "tst_waylandconnection.moc"
