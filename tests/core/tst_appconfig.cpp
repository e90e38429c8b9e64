/*
 * Checks AppConfig's rule for which service addresses it allows, the trimming of trailing slashes
 * from the two base URLs, and the list of problems validate() returns. The last two tests change
 * the one config held by TestSupport::services(), so each sets both URLs itself before reading or
 * validating instead of relying on what an earlier test left there.
 */
#include "core/AppConfig.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

class AppConfigTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serviceUrlRule_data();
    void serviceUrlRule();
    void trailingSlashesAreTrimmed();
    void validateNamesEachProblem();
};

// Each row gives a URL, whether it is for the socket or for REST, and the expected verdict. REST
// needs https, or http to a loopback host: any 127.x address, localhost in any case, or [::1]. The
// socket needs wss, or ws to loopback. A private address, a host that only begins with localhost,
// the other kind's scheme and file are refused.
void AppConfigTest::serviceUrlRule_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("webSocket");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("https") << "https://api.example.com" << false << true;
    QTest::newRow("http remote") << "http://api.example.com" << false << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << false << true;
    QTest::newRow("http 127.1.2.3") << "http://127.1.2.3" << false << true;
    QTest::newRow("http localhost") << "http://LOCALHOST:1" << false << true;
    QTest::newRow("http ::1") << "http://[::1]:9" << false << true;
    QTest::newRow("http private range") << "http://192.168.1.2" << false << false;
    QTest::newRow("http localhost lookalike") << "http://localhost.example.com" << false << false;
    QTest::newRow("ws for REST") << "ws://127.0.0.1" << false << false;
    QTest::newRow("wss") << "wss://live.example.com/ws" << true << true;
    QTest::newRow("ws remote") << "ws://live.example.com/ws" << true << false;
    QTest::newRow("ws loopback") << "ws://127.0.0.1:1/ws" << true << true;
    QTest::newRow("https for socket") << "https://live.example.com" << true << false;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
}

void AppConfigTest::serviceUrlRule()
{
    QFETCH(QString, url);
    QFETCH(bool, webSocket);
    QFETCH(bool, allowed);
    QCOMPARE(AppConfig::isAllowedServiceUrl(QUrl(url), webSocket), allowed);
}

void AppConfigTest::trailingSlashesAreTrimmed()
{
    AppConfig &config = TestSupport::services().config();
    config.setApiBaseUrl(QStringLiteral("https://api.example.com//"));
    config.setWsBaseUrl(QStringLiteral("wss://api.example.com/ws/"));
    QCOMPARE(config.apiBaseUrl(), QStringLiteral("https://api.example.com"));
    QCOMPARE(config.wsBaseUrl(), QStringLiteral("wss://api.example.com/ws"));
    QVERIFY(config.validate().isEmpty());
}

void AppConfigTest::validateNamesEachProblem()
{
    AppConfig &config = TestSupport::services().config();
    config.setApiBaseUrl(QStringLiteral("http://api.example.com"));
    config.setWsBaseUrl(QString());
    const QStringList problems = config.validate();
    // There is one problem per bad setting, the API URL's first, so a missing socket URL is
    // reported alongside a refused scheme.
    QCOMPARE(problems.size(), 2);
    QVERIFY(problems.at(0).startsWith(QLatin1String("ZELMIO_API_BASE_URL must use https")));
    QVERIFY(problems.at(1).startsWith(QLatin1String("ZELMIO_WS_URL is not set")));

    config.setApiBaseUrl(QStringLiteral("not a url"));
    config.setWsBaseUrl(QStringLiteral("ws://127.0.0.1:5/ws"));
    QCOMPARE(config.validate().size(), 1);
    QVERIFY(config.validate().at(0).contains(QLatin1String("not a valid absolute URL")));
}

ZELMIO_TEST_MAIN(AppConfigTest)
#include "tst_appconfig.moc"
