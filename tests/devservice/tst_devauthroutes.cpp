// The dev service's sign-in routes as any client meets them: form and JSON bodies, every
// refusal a 4xx with a body, and the browser sign-in stand-in that hands a token only to the
// app's callback address.
#include "DevService.h"
#include "services/HttpClient.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

using TestSupport::await;

// One dev service, started once in initTestCase, serves every test function, so accounts, codes
// and tokens made by one test remain in its store for the ones after it.
class DevAuthRoutesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void formBodyIsDecodedLikeABrowserSendsIt();
    void registrationPrintsTheCodeAndVerificationSignsIn();
    void browserSignInPage_data();
    void browserSignInPage();
    void browserSignInRedirectsOnlyToTheApp();

private:
    HttpReply post(const QString &path, const QByteArray &contentType, const QByteArray &body);
    HttpReply get(const QString &pathAndQuery);

    DevService m_service;
};

void DevAuthRoutesTest::initTestCase()
{
    // A start() result of 0 counts as the service failing to start.
    QVERIFY(m_service.start() != 0);
    // Two fixed accounts: a verified one whose password holds a space and a plus, to test form
    // decoding, and an unverified one for the 403 refusals.
    m_service.store().createAccount(QStringLiteral("ok@example.com"), QStringLiteral("pass word+1")).verified = true;
    m_service.store().createAccount(QStringLiteral("new@example.com"), QStringLiteral("secret1"));
}

// Sends through the app's shared HTTP client and blocks in await until the reply arrives, so each
// test reads status, body and headers in line.
HttpReply DevAuthRoutesTest::post(const QString &path, const QByteArray &contentType, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_service.apiBaseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return await(TestSupport::services().http().send(request, "POST", body));
}

HttpReply DevAuthRoutesTest::get(const QString &pathAndQuery)
{
    return await(TestSupport::services().http().send(QNetworkRequest(QUrl(m_service.apiBaseUrl() + pathAndQuery)), "GET"));
}

// The statuses follow a pattern. A missing field, or one of the wrong JSON type, gives 422, as
// does a form body without a usable username and password. JSON that is not an object, or values
// the route rejects on their merits, give 400. An unknown email gives 404, and a wrong password
// gives 401.
void DevAuthRoutesTest::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const QByteArray form("application/x-www-form-urlencoded");
    const QByteArray json("application/json");
    QTest::newRow("token: empty body") << "/auth/token" << form << QByteArray() << 422;
    QTest::newRow("token: no password") << "/auth/token" << form << QByteArray("username=ok%40example.com") << 422;
    QTest::newRow("token: garbage") << "/auth/token" << form << QByteArray("&&==%%%zz") << 422;
    // The explicit length keeps all four bytes, the leading zero byte included, which the plain
    // C-string constructor would stop at.
    QTest::newRow("token: binary") << "/auth/token" << form << QByteArray("\x00\xff=\x01", 4) << 422;
    QTest::newRow("token: wrong password") << "/auth/token" << form << QByteArray("username=ok%40example.com&password=x") << 401;
    QTest::newRow("register: not JSON") << "/auth/register" << json << QByteArray("{") << 400;
    QTest::newRow("register: array") << "/auth/register" << json << QByteArray("[]") << 400;
    QTest::newRow("register: no password") << "/auth/register" << json << QByteArray(R"({"email":"x@example.com"})") << 422;
    QTest::newRow("register: number email") << "/auth/register" << json << QByteArray(R"({"email":5,"password":"secret1"})") << 422;
    QTest::newRow("register: no @") << "/auth/register" << json << QByteArray(R"({"email":"x","password":"secret1"})") << 400;
    QTest::newRow("register: short password") << "/auth/register" << json << QByteArray(R"({"email":"y@example.com","password":"12345"})") << 400;
    // The address differs from the existing account only in case, yet it counts as taken, so
    // registration compares emails without regard to case.
    QTest::newRow("register: taken") << "/auth/register" << json << QByteArray(R"({"email":"OK@example.com","password":"secret1"})") << 400;
    // A request that is right in every other way, with a number for the code, is refused as a type
    // error, 422, not as a wrong code, 400.
    QTest::newRow("verify: number code") << "/auth/verify-email" << json << QByteArray(R"({"email":"new@example.com","verification_code":123456})") << 422;
    QTest::newRow("verify: unknown") << "/auth/verify-email" << json << QByteArray(R"({"email":"nobody@example.com","verification_code":"1"})") << 404;
    QTest::newRow("verify: wrong code") << "/auth/verify-email" << json << QByteArray(R"({"email":"new@example.com","verification_code":"wrong"})") << 400;
    QTest::newRow("verify: already verified") << "/auth/verify-email" << json << QByteArray(R"({"email":"ok@example.com","verification_code":"1"})") << 400;
    QTest::newRow("resend: null email") << "/auth/resend-verification" << json << QByteArray(R"({"email":null})") << 422;
    QTest::newRow("resend: unknown") << "/auth/resend-verification" << json << QByteArray(R"({"email":"nobody@example.com"})") << 404;
    QTest::newRow("resend: verified") << "/auth/resend-verification" << json << QByteArray(R"({"email":"ok@example.com"})") << 400;
}

void DevAuthRoutesTest::malformedRequestsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const HttpReply reply = post(path, contentType, body);
    QCOMPARE(reply.status, status);
    // Every refusal must carry a JSON object with a detail key; a body that is not JSON parses to
    // an empty object and fails, and is printed.
    QVERIFY2(QJsonDocument::fromJson(reply.body).object().contains(QStringLiteral("detail")), reply.body.constData());
}

void DevAuthRoutesTest::formBodyIsDecodedLikeABrowserSendsIt()
{
    // "+" is a space in a form body, "%2B" a plus.
    const HttpReply reply = post(QStringLiteral("/auth/token"), "application/x-www-form-urlencoded",
                                 "password=pass+word%2B1&username=ok%40example.com");
    // This succeeds only if the body decoded to "pass word+1", the password initTestCase stored.
    // Sending the password before the username shows fields are matched by name, not by position.
    QCOMPARE(reply.status, 200);
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(body.value(QStringLiteral("token_type")).toString(), QStringLiteral("bearer"));
    QVERIFY(m_service.store().accountForToken(body.value(QStringLiteral("access_token")).toString()));

    const HttpReply unverified = post(QStringLiteral("/auth/token"), "application/x-www-form-urlencoded",
                                      "username=new%40example.com&password=secret1");
    // The right password for an unverified account is still refused, with a fixed body naming the
    // reason.
    QCOMPARE(unverified.status, 403);
    QCOMPARE(unverified.body, QByteArray(R"({"detail":"email_not_verified"})"));
}

void DevAuthRoutesTest::registrationPrintsTheCodeAndVerificationSignsIn()
{
    // The spy stands in for the mail: each registration emits the address and the code, which the
    // test then sends back.
    QSignalSpy codes(&m_service.authRoutes(), &DevAuthRoutes::verificationCodeSent);
    QCOMPARE(post(QStringLiteral("/auth/register"), "application/json",
                  R"({"email":"fresh@example.com","password":"secret1"})").status, 200);
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.at(0).at(0).toString(), QStringLiteral("fresh@example.com"));
    const QString code = codes.at(0).at(1).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch(), qPrintable(code));
    // Only a hash is kept: the plain password must not appear in it.
    QVERIFY(!m_service.store().accountByEmail(QStringLiteral("fresh@example.com"))->passwordHash.contains("secret1"));

    // Built as a JSON object so the code travels as a string; a number code is refused with 422.
    const QByteArray verify = QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("fresh@example.com")},
                                                        {QStringLiteral("verification_code"), code}})
                                  .toJson(QJsonDocument::Compact);
    const HttpReply reply = post(QStringLiteral("/auth/verify-email"), "application/json", verify);
    QCOMPARE(reply.status, 200);
    const QString token = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("access_token")).toString();
    QVERIFY(m_service.store().accountForToken(token));
    // A code works once.
    QCOMPARE(post(QStringLiteral("/auth/verify-email"), "application/json", verify).status, 400);
}

void DevAuthRoutesTest::browserSignInPage_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    // Only the app's own callback address, plain or percent-encoded, gets the page. A foreign
    // site, an address that merely extends it, or no redirect_uri at all gets 400.
    QTest::newRow("the app's address") << "?redirect_uri=zelmio://oauth/callback" << 200;
    QTest::newRow("encoded the same") << "?redirect_uri=zelmio%3A%2F%2Foauth%2Fcallback" << 200;
    QTest::newRow("another site") << "?redirect_uri=https://evil.example/steal" << 400;
    QTest::newRow("lookalike") << "?redirect_uri=zelmio://oauth/callback.evil" << 400;
    QTest::newRow("none") << "" << 400;
}

void DevAuthRoutesTest::browserSignInPage()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    const HttpReply reply = get(QStringLiteral("/auth/oauth/google/authorize") + query);
    QCOMPARE(reply.status, status);
    // On success the page must hold the form through which a person posts the email and password.
    if (status == 200)
        QVERIFY(reply.body.contains("<form method=\"post\">"));
}

void DevAuthRoutesTest::browserSignInRedirectsOnlyToTheApp()
{
    const QString path = QStringLiteral("/auth/oauth/google/authorize");
    const QByteArray form("application/x-www-form-urlencoded");
    // The same refusals as the token route: 401 for a wrong password, 403 for an unverified
    // account.
    QCOMPARE(post(path, form, "username=ok%40example.com&password=wrong").status, 401);
    QCOMPARE(post(path, form, "username=new%40example.com&password=secret1").status, 403);

    // The body carries no redirect_uri, and %20 stands for the space this time, decoded like the +
    // earlier.
    const HttpReply reply = post(path, form, "username=ok%40example.com&password=pass%20word%2B1");
    QCOMPARE(reply.status, 302);
    QByteArray location;
    // Header names are compared without case; if Location appears twice, the last one is kept.
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            location = value;
    }
    const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
    QCOMPARE(target.scheme(), QStringLiteral("zelmio"));
    QCOMPARE(target.host(), QStringLiteral("oauth"));
    QCOMPARE(target.path(), QStringLiteral("/callback"));
    // The token arrives fully decoded from the query and must belong to an account in the store.
    const QString token = QUrlQuery(target).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    QVERIFY(m_service.store().accountForToken(token));
}

ZELMIO_TEST_MAIN(DevAuthRoutesTest)
#include "tst_devauthroutes.moc"
