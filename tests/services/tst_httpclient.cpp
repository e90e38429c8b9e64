#include "DevService.h"
#include "services/HttpClient.h"
#include "support/TestMain.h"

#include "support/Await.h"

#include <QTcpServer>

using TestSupport::await;

class HttpClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void errorStatusIsAReplyNotATransportError();
    void refusedConnectionIsATransportError();
    void tokenOnlyTravelsToSafeAddresses_data();
    void tokenOnlyTravelsToSafeAddresses();

private:
    DevService m_service;
};

void HttpClientTest::initTestCase()
{
    QVERIFY(m_service.start() != 0);
}

void HttpClientTest::errorStatusIsAReplyNotATransportError()
{
    HttpClient &client = HttpClient::shared();
    const HttpReply ok = await(client.send(client.jsonRequest(QUrl(m_service.apiBaseUrl() + u"/health")), "GET"));
    QCOMPARE(ok.status, 200);
    QVERIFY(ok.body.contains("ok"));
    const HttpReply missing =
        await(client.send(client.jsonRequest(QUrl(m_service.apiBaseUrl() + u"/no/such/route")), "GET"));
    QCOMPARE(missing.status, 404);
}

void HttpClientTest::refusedConnectionIsATransportError()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpClient &client = HttpClient::shared();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/health").arg(port));
    QVERIFY_THROWS_EXCEPTION(TransportError, await(client.send(client.jsonRequest(url), "GET")));
}

void HttpClientTest::tokenOnlyTravelsToSafeAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("carried");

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
    QNetworkRequest request = HttpClient::shared().jsonRequest(QUrl(url));
    HttpClient::authorize(request, token);
    QCOMPARE(request.hasRawHeader("Authorization"), carried);
    if (carried)
        QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer ") + token.toLatin1());
    QCOMPARE(request.rawHeader("Accept"), QByteArray("application/json"));
}

ZELMIO_TEST_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
