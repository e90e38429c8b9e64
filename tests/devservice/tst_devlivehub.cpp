/*
 * Tests DevLiveHub, the service's WebSocket endpoint, using bare QWebSocket clients connected to
 * wsBaseUrl/<token>/<device id>. Each test gets a fresh DevService with one account and token.
 * Clients record every text frame, so tests compare exact messages and counts. Changes are
 * triggered by emitting the store's item signals directly, and the hub's counters for open, seen
 * and peak connections and for pings are read alongside what clients receive.
 */
#include "DevService.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebSocket>

namespace {

// A bare client socket that keeps every text it receives.
struct Client {
    QWebSocket socket;
    QStringList received;

    // The socket is the connection's context object, so the lambda is disconnected when the socket
    // is destroyed.
    Client() { QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) { received << text; }); }

    // The spy exists before open() so an early connected signal is not missed; the method returns
    // false if the handshake takes over five seconds. Reopening after a server-side close reuses
    // the same socket and received list.
    bool open(const QString &url)
    {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(url));
        return connected.wait(5000);
    }
};

// Text that isn't a JSON object yields an empty object.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class DevLiveHubTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answersPingsAndCanBeToldNotTo();
    void refusesAnUnknownToken();
    void upgradesNoOtherPath_data();
    void upgradesNoOtherPath();
    void forwardsChangesToTheAccountsOtherDevicesOnly();
    void restRoutesStillAnswerOnTheSamePort();
    void dropsConnectionsOnATimerAndCountsThePeak();

private:
    // Token and device id go into the path as they are, without escaping.
    QString liveUrl(const QString &token, const QString &deviceId) const
    {
        return m_service->wsBaseUrl() + QLatin1Char('/') + token + QLatin1Char('/') + deviceId;
    }

    std::unique_ptr<DevService> m_service;
    qint64 m_accountId = 0;
    QString m_token;
};

void DevLiveHubTest::init()
{
    m_service = std::make_unique<DevService>();
    QVERIFY(m_service->start() != 0);
    m_accountId = m_service->store().createAccount(QStringLiteral("a@example.com"), QStringLiteral("pw")).id;
    m_token = m_service->store().issueToken(m_accountId);
}

void DevLiveHubTest::cleanup()
{
    m_service.reset();
}

void DevLiveHubTest::answersPingsAndCanBeToldNotTo()
{
    Client client;
    QVERIFY(client.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    QCOMPARE(m_service->liveHub().openConnections(), 1);

    client.socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
    // The pong must be exactly this text, with no extra fields.
    QTRY_COMPARE(client.received, QStringList{QStringLiteral(R"({"type":"pong"})")});

    m_service->liveHub().setAnswersPings(false);
    client.socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
    // The second ping is still counted even though it goes unanswered.
    QTRY_COMPARE(m_service->liveHub().pingsReceived(), 2);
    QTest::qWait(50); // a pong sent anyway would arrive within this
    QCOMPARE(client.received.size(), 1);
}

void DevLiveHubTest::refusesAnUnknownToken()
{
    QWebSocket socket;
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    QSignalSpy refused(&m_service->liveHub(), &DevLiveHub::connectionRefused);
    socket.open(QUrl(liveUrl(QStringLiteral("not-a-token"), QStringLiteral("linux-a"))));
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(refused.size(), 1);
    // An unknown token is closed with the policy-violated code, reported once through
    // connectionRefused, and never counts as open.
    QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(m_service->liveHub().openConnections(), 0);
}

void DevLiveHubTest::upgradesNoOtherPath_data()
{
    QTest::addColumn<QString>("path");
    // Only /ws/<token>/<device id>, with exactly two segments after /ws, is accepted; the %2F row
    // checks that an escaped slash doesn't pass as part of the device id.
    QTest::newRow("no device id") << "/ws/TOKEN";
    QTest::newRow("extra segment") << "/ws/TOKEN/linux-a/more";
    QTest::newRow("other prefix") << "/live/TOKEN/linux-a";
    QTest::newRow("encoded slash in device id") << "/ws/TOKEN/linux%2Fa";
}

void DevLiveHubTest::upgradesNoOtherPath()
{
    QFETCH(QString, path);
    path.replace(QLatin1String("TOKEN"), m_token);
    QWebSocket socket;
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    // Built from the port rather than wsBaseUrl, so the prefix itself can vary.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_service->port()) + path));
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(connected.size(), 0);
    // Unlike an unknown token, these never connect, and the hub doesn't count them as seen.
    QCOMPARE(m_service->liveHub().connectionsSeen(), 0);
}

void DevLiveHubTest::forwardsChangesToTheAccountsOtherDevicesOnly()
{
    DevStore &store = m_service->store();
    const QString secondToken = store.issueToken(m_accountId);
    const qint64 otherAccount = store.createAccount(QStringLiteral("b@example.com"), QStringLiteral("pw")).id;
    const QString otherToken = store.issueToken(otherAccount);

    Client origin, sibling, stranger;
    QVERIFY(origin.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    QVERIFY(sibling.open(liveUrl(secondToken, QStringLiteral("linux-b"))));
    QVERIFY(stranger.open(liveUrl(otherToken, QStringLiteral("linux-c"))));

    const QJsonObject entry{{QStringLiteral("id"), 7}, {QStringLiteral("content_type"), QStringLiteral("text")},
                            {QStringLiteral("content"), QStringLiteral("hello")}};
    // Emitted straight on the store, so the hub reacts to the store's signals whatever caused
    // them.
    Q_EMIT store.itemCreated(m_accountId, m_token, QStringLiteral("linux-a"), entry);
    Q_EMIT store.itemUpdated(m_accountId, m_token, entry);
    Q_EMIT store.itemDeleted(m_accountId, m_token, QStringLiteral("7"));
    QTRY_COMPARE(sibling.received.size(), 3);
    // Origin, the device that also holds the acting token, gets none of the three events; the
    // sibling gets all of them in emission order.
    QVERIFY(origin.received.isEmpty());

    QCOMPARE(parsed(sibling.received[0]),
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("new_item")}, {QStringLiteral("data"), entry}}));
    QCOMPARE(parsed(sibling.received[1]),
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("update_item")}, {QStringLiteral("data"), entry}}));
    // A deletion sends only the id, as a string, under data.
    QCOMPARE(parsed(sibling.received[2]),
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("delete_item")},
                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), QStringLiteral("7")}}}}));

    // The same device under another token is still the origin of an upload.
    Q_EMIT store.itemCreated(m_accountId, QStringLiteral("some-other-token"), QStringLiteral("linux-b"), entry);
    // New-item forwarding skips by device id, not token: linux-b is now the origin, so linux-a
    // receives this one.
    QTRY_COMPARE(origin.received.size(), 1);
    QTest::qWait(50); // a copy sent to the sibling or the stranger would arrive within this
    QCOMPARE(sibling.received.size(), 3);
    // The stranger, in another account, received none of the four events.
    QVERIFY(stranger.received.isEmpty());
}

void DevLiveHubTest::restRoutesStillAnswerOnTheSamePort()
{
    Client client;
    QVERIFY(client.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(m_service->apiBaseUrl() + QStringLiteral("/health")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

void DevLiveHubTest::dropsConnectionsOnATimerAndCountsThePeak()
{
    DevLiveHub &hub = m_service->liveHub();
    Client first, second;
    QVERIFY(first.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    QVERIFY(second.open(liveUrl(m_token, QStringLiteral("linux-b"))));
    QTRY_COMPARE(hub.openConnections(), 2);
    // The peak counts the most connections open at the same time.
    QCOMPARE(hub.peakOpenConnections(), 2);

    QSignalSpy closed(&hub, &DevLiveHub::connectionClosed);
    // From now on the hub closes every open connection at each tick.
    hub.dropConnectionsEvery(20);
    QTRY_COMPARE(hub.openConnections(), 0); // both go at the first tick
    QVERIFY(first.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    // Three closes: the two original connections plus the reopened one.
    QTRY_COMPARE(closed.size(), 3); // and a new one at a later tick
    // 0 turns the periodic drops off, so the reopened connection stays.
    hub.dropConnectionsEvery(0);
    QVERIFY(first.open(liveUrl(m_token, QStringLiteral("linux-a"))));
    QCOMPARE(hub.openConnections(), 1);
    QCOMPARE(hub.peakOpenConnections(), 2); // the most at once, not the number seen
}

ZELMIO_TEST_MAIN(DevLiveHubTest)
#include "tst_devlivehub.moc"
