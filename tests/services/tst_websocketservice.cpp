#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/APIService.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/TestServices.h"

#include <QTcpServer>
#include <QTcpSocket>
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocketProtocol>

using namespace std::chrono_literals;

// The live-update socket against the in-process dev service's hub, with every delay shortened
// to milliseconds.
class WebSocketServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectsToTheEncodedAddressAndNeverLogsTheToken();
    void opensNoSocketWithoutAUsableTokenAndAddress_data();
    void opensNoSocketWithoutAUsableTokenAndAddress();
    void messagesFromTheSocket_data();
    void messagesFromTheSocket();
    void anotherDevicesUploadArrivesAsANewItem();
    void changesThroughRestReachOnlyTheOtherDevice();

    void unansweredPingIsOneLossAndOneNewConnection();
    void answeredPingsKeepOneConnection();
    void aLossReportedTwiceReconnectsOnce_data();
    void aLossReportedTwiceReconnectsOnce();
    void reconnectClosesWithGoingAwayThenConnectsOnce();
    void disconnectDuringTheWaitCancelsTheAttempt();
    void connectDuringTheWaitCancelsTheAttempt();
    void aRefusedTokenIsRetriedAfterEachLoss();
    void unansweredHandshakeIsOneLossAndOneNewAttempt();
    void oversizedMessageIsALoss_data();
    void oversizedMessageIsALoss();

private:
    void connectAndWait(const QString &deviceId = QStringLiteral("linux-a"));

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<WebSocketService> m_socket;
    std::unique_ptr<TestSupport::LogCapture> m_log;
    qint64 m_accountId = 0;
    QString m_token;
    int m_connected = 0;
    int m_disconnected = 0;
};

void WebSocketServiceTest::init()
{
    m_log = std::make_unique<TestSupport::LogCapture>();
    m_service = std::make_unique<DevService>();
    QVERIFY(m_service->start() != 0);
    TestSupport::services().config().setWsBaseUrl(m_service->wsBaseUrl());
    m_accountId = m_service->store().createAccount(QStringLiteral("a@example.com"), QStringLiteral("pw")).id;
    m_token = m_service->store().issueToken(m_accountId);

    m_socket = std::make_unique<WebSocketService>(TestSupport::services().config());
    m_socket->setHeartbeatInterval(20ms);
    m_socket->setPongTimeout(1s); // generous: a loaded machine must not lose connections here
    m_socket->setReconnectDelay(60ms);
    m_socket->setManualReconnectDelay(30ms);
    m_connected = m_disconnected = 0;
    QObject::connect(m_socket.get(), &WebSocketService::connected, m_socket.get(), [this] { ++m_connected; });
    QObject::connect(m_socket.get(), &WebSocketService::disconnected, m_socket.get(), [this] { ++m_disconnected; });
}

void WebSocketServiceTest::cleanup()
{
    m_socket.reset();
    m_service.reset();
    m_log.reset();
}

void WebSocketServiceTest::connectAndWait(const QString &deviceId)
{
    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    m_socket->connect(m_token, deviceId);
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY(m_socket->isConnected());
}

void WebSocketServiceTest::connectsToTheEncodedAddressAndNeverLogsTheToken()
{
    // Characters that would end or split the path unless each segment is encoded.
    const QString deviceId = QStringLiteral("linux-a b?c#d%e");
    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    m_socket->connect(m_token, deviceId);
    QVERIFY(opened.wait(5000));
    QCOMPARE(opened.first().first().toString(), deviceId);
    QTRY_COMPARE(m_connected, 1);
    QVERIFY(m_socket->isConnected());

    QVERIFY(m_log->contains(QStringLiteral("⚡️ [WS] Connecting to ") + m_service->wsBaseUrl()));
    QVERIFY(m_log->contains(QStringLiteral("⚡️ [WS] Connected!")));
    QVERIFY(!m_log->anyContains(m_token));
}

void WebSocketServiceTest::opensNoSocketWithoutAUsableTokenAndAddress_data()
{
    QTest::addColumn<QString>("wsBaseUrl"); // empty: the dev service's
    QTest::addColumn<QString>("token");     // empty: a valid one

    QTest::newRow("plain ws to another host") << "ws://live.example.com/ws" << "";
    QTest::newRow("not a URL") << "ws://[::1" << "";
    QTest::newRow("no setting") << "-" << "";
    QTest::newRow("empty token") << "" << "-";
    QTest::newRow("token with a line break") << "" << "abc\r\nX-Evil: 1";
}

void WebSocketServiceTest::opensNoSocketWithoutAUsableTokenAndAddress()
{
    QFETCH(QString, wsBaseUrl);
    QFETCH(QString, token);
    if (wsBaseUrl == u"-")
        TestSupport::services().config().setWsBaseUrl(QString());
    else if (!wsBaseUrl.isEmpty())
        TestSupport::services().config().setWsBaseUrl(wsBaseUrl);
    m_socket->connect(token.isEmpty() ? m_token : token == u"-" ? QString() : token, QStringLiteral("linux-a"));
    QTest::qWait(150); // more than two reconnect delays: an attempt would reach the hub within it
    QCOMPARE(m_service->liveHub().connectionsSeen(), 0);
    QVERIFY(!m_log->anyContains(QStringLiteral("[WS]")));
    QVERIFY(!m_socket->isConnected());
    QCOMPARE(m_disconnected, 0);
}

void WebSocketServiceTest::messagesFromTheSocket_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("events");

    QTest::newRow("event") << QByteArray(R"({"event":"sync"})") << false << 1;
    QTest::newRow("undecodable event still announced") << QByteArray(R"({"event":"new_item","data":{}})") << false << 1;
    QTest::newRow("pong") << QByteArray(R"({"type":"pong","extra":1})") << false << 0;
    QTest::newRow("not JSON") << QByteArray("sync") << false << 0;
    QTest::newRow("JSON array") << QByteArray(R"([{"event":"sync"}])") << false << 0;
    QTest::newRow("JSON text") << QByteArray(R"("sync")") << false << 0;
    QTest::newRow("binary UTF-8 event") << QByteArray(R"({"event":"sync"})") << true << 1;
    QTest::newRow("binary, not UTF-8") << QByteArray("{\"event\":\"\xff\xfe\"}") << true << 0;
}

void WebSocketServiceTest::messagesFromTheSocket()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, binary);
    QFETCH(int, events);

    connectAndWait();
    QSignalSpy announced(&Notifications::shared(), &Notifications::webSocketMessage);
    if (binary)
        m_service->liveHub().sendBinaryToAll(frame);
    else
        m_service->liveHub().sendTextToAll(QString::fromUtf8(frame));
    // A sync after it: once that arrives, the frame under test has been handled.
    m_service->liveHub().sendTextToAll(QStringLiteral(R"({"event":"sync"})"));
    QTRY_COMPARE(announced.size(), events + 1);
    QTest::qWait(20); // a late announcement, or a reconnect, would show within this
    QCOMPARE(announced.size(), events + 1);
    QCOMPARE(m_service->liveHub().connectionsSeen(), 1);
    QVERIFY(m_socket->isConnected());
}

void WebSocketServiceTest::anotherDevicesUploadArrivesAsANewItem()
{
    connectAndWait(QStringLiteral("linux-b"));
    QStringList order;
    QObject receiver; // the connection ends with the test, before `order` goes
    QObject::connect(m_socket.get(), &WebSocketService::messageReceived, &receiver,
                     [&order] { order << QStringLiteral("onMessage"); });
    QSignalSpy announced(&Notifications::shared(), &Notifications::webSocketMessage);
    QObject::connect(&Notifications::shared(), &Notifications::webSocketMessage, m_socket.get(),
                     [&order] { order << QStringLiteral("notification"); });

    const QJsonObject entry{{QStringLiteral("id"), 31}, {QStringLiteral("content_type"), QStringLiteral("text")},
                            {QStringLiteral("content"), QStringLiteral("from A")},
                            {QStringLiteral("created_at"), QStringLiteral("2024-05-06T07:08:09.123Z")}};
    const QString otherToken = m_service->store().issueToken(m_accountId);
    Q_EMIT m_service->store().itemCreated(m_accountId, otherToken, QStringLiteral("linux-a"), entry);
    QVERIFY(announced.wait(5000));
    const auto event = announced.first().first().value<WebSocketEvent>();
    QCOMPARE(event.kind, WebSocketEvent::Kind::NewItem);
    QCOMPARE(event.entry.id, QStringLiteral("31"));
    QCOMPARE(event.entry.content, std::optional<QString>(QStringLiteral("from A")));
    QCOMPARE(order, (QStringList{QStringLiteral("onMessage"), QStringLiteral("notification")}));

    // This device's own change is not echoed back.
    Q_EMIT m_service->store().itemDeleted(m_accountId, m_token, QStringLiteral("31"));
    QTest::qWait(50); // an echo would arrive within this
    QCOMPARE(announced.size(), 1);
}

void WebSocketServiceTest::changesThroughRestReachOnlyTheOtherDevice()
{
    // Device B is the fixture's socket; device A has its own token, socket and REST calls.
    connectAndWait(QStringLiteral("linux-b"));
    const QString tokenA = m_service->store().issueToken(m_accountId);
    WebSocketService socketA(TestSupport::services().config());
    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    socketA.connect(tokenA, QStringLiteral("linux-a"));
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY(socketA.isConnected());

    QList<WebSocketEvent> onA, onB;
    QObject receiver; // the connections end with the test, before the lists go
    QObject::connect(&socketA, &WebSocketService::messageReceived, &receiver,
                     [&onA](const WebSocketEvent &event) { onA << event; });
    QObject::connect(m_socket.get(), &WebSocketService::messageReceived, &receiver,
                     [&onB](const WebSocketEvent &event) { onB << event; });
    TestSupport::services().config().setApiBaseUrl(m_service->apiBaseUrl());
    APIService &api = TestSupport::services().api();
    api.setTokenProvider([tokenA] { return std::optional<QString>(tokenA); });

    const ClipboardEntry uploaded = TestSupport::await(
        api.uploadTextItem(QStringLiteral("copied on A"), QStringLiteral("text"), QStringLiteral("linux-a"),
                           QDateTime::currentDateTimeUtc()));
    QTRY_COMPARE(onB.size(), 1);
    QCOMPARE(onB[0].kind, WebSocketEvent::Kind::NewItem);
    QCOMPARE(onB[0].entry.id, uploaded.id);
    QCOMPARE(onB[0].entry.content, std::optional<QString>(QStringLiteral("copied on A")));

    TestSupport::await(api.updateItemContent(uploaded.id, QStringLiteral("edited on A")));
    QTRY_COMPARE(onB.size(), 2);
    QCOMPARE(onB[1].kind, WebSocketEvent::Kind::UpdateItem);
    QCOMPARE(onB[1].entry.id, uploaded.id);
    QCOMPARE(onB[1].entry.content, std::optional<QString>(QStringLiteral("edited on A")));

    TestSupport::await(api.deleteItem(uploaded.id));
    QTRY_COMPARE(onB.size(), 3);
    QCOMPARE(onB[2].kind, WebSocketEvent::Kind::DeleteItem);
    QCOMPARE(onB[2].itemId, uploaded.id);

    QTest::qWait(50); // an echo to A would arrive within this
    QVERIFY(onA.isEmpty()); // A is never told about its own changes
    api.setTokenProvider({});
}

void WebSocketServiceTest::unansweredPingIsOneLossAndOneNewConnection()
{
    m_service->liveHub().setAnswersPings(false);
    m_socket->setPongTimeout(40ms);
    connectAndWait();

    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    QTRY_COMPARE(m_disconnected, 1);
    QVERIFY(m_log->contains(QStringLiteral("⚡️ [WS] Sending ping")));
    QVERIFY(m_log->contains(QStringLiteral("⚡️ [WS] Pong timeout!")));
    QVERIFY(!m_socket->isConnected());

    // Answer from now on: the one new connection then stays.
    m_service->liveHub().setAnswersPings(true);
    m_socket->setPongTimeout(1s);
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY(m_socket->isConnected());
    QTRY_VERIFY(m_log->contains(QStringLiteral("⚡️ [WS] Received pong")));
    QTest::qWait(150); // a second reconnect would reach the hub within this
    QCOMPARE(m_service->liveHub().connectionsSeen(), 2);
    QCOMPARE(m_disconnected, 1);
    QCOMPARE(m_connected, 2);
    QCOMPARE(m_service->liveHub().openConnections(), 1);
}

void WebSocketServiceTest::answeredPingsKeepOneConnection()
{
    connectAndWait();
    QTRY_VERIFY(m_service->liveHub().pingsReceived() >= 10);
    QCOMPARE(m_service->liveHub().connectionsSeen(), 1);
    QCOMPARE(m_disconnected, 0);
    QVERIFY(m_socket->isConnected());
    QVERIFY(!m_log->contains(QStringLiteral("⚡️ [WS] Pong timeout!")));
}

void WebSocketServiceTest::aLossReportedTwiceReconnectsOnce_data()
{
    QTest::addColumn<bool>("abrupt");
    QTest::addColumn<int>("closeCode"); // what the server closes with; 0: no close frame
    QTest::newRow("reset: error and close") << true << 0;
    QTest::newRow("close frame, normal") << false << 1000;
    QTest::newRow("close frame, the server's own code") << false << 4001;
}

void WebSocketServiceTest::aLossReportedTwiceReconnectsOnce()
{
    QFETCH(bool, abrupt);
    QFETCH(int, closeCode);
    m_socket->setHeartbeatInterval(1h); // only the drop may end the connection here
    connectAndWait();

    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    m_service->liveHub().dropConnections(abrupt, closeCode == 0 ? 1000 : closeCode);
    QTRY_COMPARE(m_disconnected, 1);
    // The line tells what the server sent, and only when it sent a close frame.
    const QStringList closedLines = m_log->lines().filter(QStringLiteral("⚡️ [WS] Closed with code: "));
    QCOMPARE(closedLines, closeCode == 0 ? QStringList() : QStringList{QStringLiteral("⚡️ [WS] Closed with code: %1").arg(closeCode)});
    QVERIFY(opened.wait(5000));
    QTest::qWait(200); // a second reconnect would reach the hub within this
    QCOMPARE(m_service->liveHub().connectionsSeen(), 2);
    QCOMPARE(m_service->liveHub().openConnections(), 1);
    QCOMPARE(m_disconnected, 1);
}

void WebSocketServiceTest::reconnectClosesWithGoingAwayThenConnectsOnce()
{
    connectAndWait();
    QSignalSpy closed(&m_service->liveHub(), &DevLiveHub::connectionClosed);
    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    m_socket->reconnect();
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.first().at(1).toInt(), int(QWebSocketProtocol::CloseCodeGoingAway));
    QVERIFY(opened.size() == 1 || opened.wait(5000));
    QTest::qWait(150); // a second new connection would reach the hub within this
    QCOMPARE(m_service->liveHub().connectionsSeen(), 2);
    QCOMPARE(m_service->liveHub().openConnections(), 1);
    QCOMPARE(m_disconnected, 0); // our own close is no loss
    QTRY_VERIFY(m_socket->isConnected());
}

void WebSocketServiceTest::disconnectDuringTheWaitCancelsTheAttempt()
{
    connectAndWait();
    m_service->liveHub().dropConnections(true);
    QTRY_COMPARE(m_disconnected, 1);
    m_socket->disconnect();
    QTest::qWait(200); // more than three reconnect delays: a cancelled attempt would show within it
    QCOMPARE(m_service->liveHub().connectionsSeen(), 1);
    QCOMPARE(m_service->liveHub().openConnections(), 0);
}

void WebSocketServiceTest::connectDuringTheWaitCancelsTheAttempt()
{
    connectAndWait();
    m_service->liveHub().dropConnections(true);
    QTRY_COMPARE(m_disconnected, 1);
    connectAndWait(QStringLiteral("linux-a2"));
    QTest::qWait(200); // the cancelled attempt would reach the hub within this
    QCOMPARE(m_service->liveHub().connectionsSeen(), 2);
    QCOMPARE(m_service->liveHub().openConnections(), 1);
}

void WebSocketServiceTest::aRefusedTokenIsRetriedAfterEachLoss()
{
    QSignalSpy refused(&m_service->liveHub(), &DevLiveHub::connectionRefused);
    m_socket->connect(QStringLiteral("revoked-token"), QStringLiteral("linux-a"));
    // Each refusal reaches the client as a loss of its own; wait for the client's count too, or
    // the last close may still be on its way when the test disconnects.
    QTRY_VERIFY(refused.size() >= 3 && m_disconnected >= 3);
    // The hub refuses after the upgrade, with a close frame: its code is told, once a loss.
    const QStringList closedLines = m_log->lines().filter(QStringLiteral("⚡️ [WS] Closed with code: "));
    QVERIFY(closedLines.size() >= 3);
    QCOMPARE(closedLines.count(QStringLiteral("⚡️ [WS] Closed with code: 1008")), closedLines.size());
    QVERIFY(closedLines.size() <= m_disconnected + 1);
    m_socket->disconnect();
    const int attempts = int(refused.size());
    QTest::qWait(200); // further retries would reach the hub within this
    QVERIFY(refused.size() <= attempts + 1); // at most the one already under way
}

void WebSocketServiceTest::unansweredHandshakeIsOneLossAndOneNewAttempt()
{
    // A port that accepts the connection and never answers the upgrade.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    int attempts = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &attempts] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            ++attempts;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
    });
    TestSupport::services().config().setWsBaseUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort()));
    m_socket->setHandshakeTimeout(150ms);
    m_socket->setReconnectDelay(300ms);
    m_socket->connect(m_token, QStringLiteral("linux-a"));

    QTRY_COMPARE(m_disconnected, 1);
    QCOMPARE(attempts, 1);
    QVERIFY(!m_socket->isConnected());
    QTRY_COMPARE(attempts, 2); // the one new attempt after the delay, which times out in turn
    QTRY_COMPARE(m_disconnected, 2);
    QCOMPARE(m_connected, 0);
    QVERIFY(!m_log->anyContains(QStringLiteral("Closed with code"))); // no close frame ever came
    m_socket->disconnect();
}

void WebSocketServiceTest::oversizedMessageIsALoss_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("text") << false;
    QTest::newRow("binary") << true;
}

void WebSocketServiceTest::oversizedMessageIsALoss()
{
    QFETCH(bool, binary);
    m_socket->setMaxMessageBytes(4096);
    connectAndWait();
    QSignalSpy announced(&Notifications::shared(), &Notifications::webSocketMessage);
    const QByteArray frame = R"({"event":"odd","data":")" + QByteArray(8000, 'x') + R"("})";
    QSignalSpy opened(&m_service->liveHub(), &DevLiveHub::connectionOpened);
    if (binary)
        m_service->liveHub().sendBinaryToAll(frame);
    else
        m_service->liveHub().sendTextToAll(QString::fromUtf8(frame));

    QTRY_COMPARE(m_disconnected, 1);
    QVERIFY(opened.wait(5000)); // one new connection, as after any loss
    QTRY_VERIFY(m_socket->isConnected());
    QCOMPARE(announced.size(), 0);
    // Messages within the bound still arrive on the new connection.
    m_service->liveHub().sendTextToAll(QStringLiteral(R"({"event":"sync"})"));
    QTRY_COMPARE(announced.size(), 1);
}

ZELMIO_TEST_MAIN(WebSocketServiceTest)
#include "tst_websocketservice.moc"
