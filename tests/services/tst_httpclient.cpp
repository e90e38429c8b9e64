/*
 * Tests HttpClient against a DevService started once for the suite, a TricklingHttpServer that
 * sends a fixed head and body at a set pace, and a port that refuses connections. It checks that
 * error statuses come back as replies, that refused connections and slow or oversize replies throw
 * TransportError, and when authorize adds a bearer token. All tests use the shared client from
 * TestSupport::services(), so cleanup resets its time-outs after every test function.
 */
#include "DevService.h"
#include "services/HttpClient.h"
#include "support/TestMain.h"

#include "support/Await.h"
#include "support/TestServices.h"
#include "support/TricklingHttpServer.h"

#include <QTcpServer>

using TestSupport::await;
using TestSupport::TricklingHttpServer;
using namespace std::chrono_literals;

class HttpClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void errorStatusIsAReplyNotATransportError();
    void refusedConnectionIsATransportError();
    void tokenOnlyTravelsToSafeAddresses_data();
    void tokenOnlyTravelsToSafeAddresses();
    void slowOrLargeRepliesEndWithinTheBounds_data();
    void slowOrLargeRepliesEndWithinTheBounds();
    void cleanup();

private:
    DevService m_service;
};

void HttpClientTest::initTestCase()
{
    // A zero result from start fails the whole suite before any test runs.
    QVERIFY(m_service.start() != 0);
}

void HttpClientTest::cleanup()
{
    // Clearing the tight bounds one test sets keeps them from leaking into later tests that share
    // the client.
    TestSupport::services().http().setTimeouts({});
}

void HttpClientTest::slowOrLargeRepliesEndWithinTheBounds_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("intervalMs"); // between two body bytes; 0 sends the body at once
    QTest::addColumn<int>("failure");    // the transport error, or -1 for a reply
    // Codes are held as int so that -1 can mark a successful reply in the same column; exceeding
    // the size bound surfaces as UnknownContentError.
    const int timedOut = QNetworkReply::TimeoutError;
    const int tooLarge = QNetworkReply::UnknownContentError;
    // An empty head and body: the server accepts the connection and sends nothing, so only a
    // time-out can end the exchange.
    QTest::newRow("silent after accepting") << QByteArray() << QByteArray() << 0 << timedOut;
    QTest::newRow("stalls after the status line")
        << TricklingHttpServer::headFor(200, 100) + "{\"items\"" << QByteArray() << 0 << timedOut;
    // Each byte comes well within the idle time-out; only the bound on the whole exchange ends it.
    QTest::newRow("trickles a byte at a time")
        << TricklingHttpServer::headFor(200, 1000) << QByteArray(1000, ' ') << 50 << timedOut;
    // The announced length alone, 5000 bytes, is over the size bound of 1000 given to send.
    QTest::newRow("announces more than the bound")
        << TricklingHttpServer::headFor(200, 5000) << QByteArray(5000, 'x') << 0 << tooLarge;
    // With no length header, the excess is found only as the body arrives, and it still fails the
    // same way.
    QTest::newRow("sends more than the bound unannounced")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << QByteArray(5000, 'x') << 0 << tooLarge;
    // Four bytes 50 ms apart take about 200 ms, within both time-outs, and stay under the size
    // bound.
    QTest::newRow("slow but within both bounds")
        << TricklingHttpServer::headFor(200, 4) << QByteArray("[42]") << 50 << -1;
}

void HttpClientTest::slowOrLargeRepliesEndWithinTheBounds()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, intervalMs);
    QFETCH(int, failure);
    HttpClient &client = TestSupport::services().http();
    // The trickle row sends 1000 bytes 50 ms apart, about 50 s, so only the bound on the whole
    // exchange can end it.
    client.setTimeouts({1000ms, 2000ms});
    TricklingHttpServer server(head, body, std::chrono::milliseconds(intervalMs));
    const QNetworkRequest request = client.jsonRequest(QUrl(server.baseUrl() + u"/clipboard/items"));

    try {
        // The last argument, 1000, is the size bound that the 5000-byte rows exceed.
        const HttpReply reply = await(client.send(request, "GET", {}, 1000));
        // Reaching here means send did not throw, which only the -1 row allows.
        QCOMPARE(failure, -1);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, body);
    } catch (const TransportError &error) {
        QCOMPARE(int(error.code()), failure);
        QVERIFY(!error.description().isEmpty());
    }
    // Every case makes exactly one request, so no retry follows a time-out or a size failure.
    QCOMPARE(server.requestCount(), 1);
}

void HttpClientTest::errorStatusIsAReplyNotATransportError()
{
    HttpClient &client = TestSupport::services().http();
    // An unknown route returns a 404 reply with its status rather than throwing.
    const HttpReply ok = await(client.send(client.jsonRequest(QUrl(m_service.apiBaseUrl() + u"/health")), "GET"));
    QCOMPARE(ok.status, 200);
    QVERIFY(ok.body.contains("ok"));
    const HttpReply missing =
        await(client.send(client.jsonRequest(QUrl(m_service.apiBaseUrl() + u"/no/such/route")), "GET"));
    QCOMPARE(missing.status, 404);
}

void HttpClientTest::refusedConnectionIsATransportError()
{
    // Listening and then closing yields a port that was just free and now refuses connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpClient &client = TestSupport::services().http();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/health").arg(port));
    QVERIFY_THROWS_EXCEPTION(TransportError, await(client.send(client.jsonRequest(url), "GET")));
}

void HttpClientTest::tokenOnlyTravelsToSafeAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("carried");

    // The token goes only to https or loopback http. A token that is empty or holds a blank, a
    // line break or a non-ASCII character is left out entirely rather than sent altered.
    QTest::newRow("https") << "https://api.example.com/x" << "abc" << true;
    QTest::newRow("loopback http") << "http://127.0.0.1:9/x" << "abc" << true;
    QTest::newRow("remote http") << "http://api.example.com/x" << "abc" << false;
    QTest::newRow("empty token") << "https://api.example.com/x" << "" << false;
    QTest::newRow("token with space") << "https://api.example.com/x" << "a b" << false;
    QTest::newRow("token with line break") << "https://api.example.com/x" << "a\r\nX-Evil: 1" << false;
    QTest::newRow("token with non-ASCII") << "https://api.example.com/x" << "t\u00e9" << false;
}

void HttpClientTest::tokenOnlyTravelsToSafeAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(bool, carried);
    QNetworkRequest request = TestSupport::services().http().jsonRequest(QUrl(url));
    HttpClient::authorize(request, token);
    QCOMPARE(request.hasRawHeader("Authorization"), carried);
    if (carried)
        QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer ") + token.toLatin1());
    // jsonRequest sets Accept whether or not authorize added a token.
    QCOMPARE(request.rawHeader("Accept"), QByteArray("application/json"));
}

ZELMIO_TEST_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
