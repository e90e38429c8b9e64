/*
 * Starts a DevService and checks over real HTTP that it binds a nonzero loopback port, reports a
 * base URL built from that port, and answers a GET of /health with status 200 and a JSON body
 * whose status field is "ok".
 */
#include "DevService.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

class DevServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnAFreeLoopbackPortAndAnswersHealth();
};

void DevServiceTest::startsOnAFreeLoopbackPortAndAnswersHealth()
{
    DevService service;
    const quint16 port = service.start();
    QVERIFY(port != 0);
    QCOMPARE(service.apiBaseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(port));

    QNetworkAccessManager network;
    // The unique_ptr owns the reply, so it is deleted when the test returns, whether the checks
    // pass or fail.
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(service.apiBaseUrl() + QStringLiteral("/health")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Spins the event loop for up to five seconds until the reply finishes.
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("status")).toString(),
             QStringLiteral("ok"));
}

ZELMIO_TEST_MAIN(DevServiceTest)
#include "tst_devservice.moc"
