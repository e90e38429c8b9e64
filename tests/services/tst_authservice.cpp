// The sign-in service against the in-process dev service: the reply tables of sign-in,
// registration, verification and a new code, the login body's encoding and the browser
// sign-in address.
#include "core/AppConfig.h"
#include "DevService.h"
#include "models/DecodingError.h"
#include "services/AuthService.h"
#include "services/FormEncoding.h"
#include "services/HttpClient.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>

using TestSupport::await;

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Walks every file, hidden ones included, in every subfolder of the support folder and reports
// whether any file's raw bytes contain text. A file that cannot be opened is skipped rather than
// counted as a match.
bool supportFolderContains(const QByteArray &text)
{
    QDirIterator it(SupportFolder::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

// Drives the shared AuthService from TestSupport::services() against one in-process DevService.
// Each test signs out and empties the support folder first, so no token or saved address carries
// over. Nothing here clears the dev store, though, so accounts made by one row are still there for
// the next; that is why the table tests build a distinct address from each row's tag.
class AuthServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formEncoding_data();
    void formEncoding();
    void passwordsArriveUnchanged_data();
    void passwordsArriveUnchanged();

    void loginReplies_data();
    void loginReplies();
    void undecodableTokenReplyThrowsAndStoresNothing_data();
    void undecodableTokenReplyThrowsAndStoresNothing();
    void transportFailuresAreThrown();
    void unsafeServiceAddressSendsNothing();

    void registerReplies_data();
    void registerReplies();
    void registerVerifyThenSignIn();
    void verifyReplies_data();
    void verifyReplies();
    void resendReplies();

    void browserSignInOpensTheServicePage();
    void browserSignInExpires();
    void browserSignInEndsWithATokenOrASignOut();


    void tokenAppearsInNoLogAndNoFile();

private:
    // Creates a dev-store account and marks it verified so a password sign-in with it can succeed.
    // The returned reference points into the store, so a caller can change the account further.
    DevStore::Account &verifiedAccount(const QString &email, const QString &password = kPassword);

    // Started once in initTestCase and serves every test; its store and scripted replies live as
    // long as the test object.
    DevService m_service;
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
    TestSupport::RecordingUrlOpener &m_opener = TestSupport::recordingUrlOpener();
    // The clock handed to the auth service in initTestCase. It starts at the default time point,
    // and only browserSignInExpires moves it, so expiry is tested without waiting.
    std::chrono::steady_clock::time_point m_now{};
};

DevStore::Account &AuthServiceTest::verifiedAccount(const QString &email, const QString &password)
{
    DevStore::Account &account = m_service.store().createAccount(email, password);
    account.verified = true;
    return account;
}

void AuthServiceTest::initTestCase()
{
    // A zero result from start() fails the whole test case before any request is made.
    QVERIFY(m_service.start() != 0);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    // Every time check of the auth service now reads m_now through this lambda, which captures
    // this.
    TestSupport::services().auth().setClock([this] { return m_now; });
}

void AuthServiceTest::init()
{
    // Set again before each test because transportFailuresAreThrown and
    // unsafeServiceAddressSendsNothing point the config elsewhere.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    // Removing the folder drops the saved address and any file the previous test wrote, so
    // supportFolderContains sees only this test's output.
    QDir(SupportFolder::path()).removeRecursively();
    TestSupport::services().auth().logout();
    // Waits until the keyring removal started by logout has finished. Otherwise a late write could
    // change m_secrets while the next test is checking it.
    await(TestSupport::services().auth().waitForTokenWrites());
    // Cleared so that counts of opened addresses start at zero in every test.
    m_opener.clear();
}

void AuthServiceTest::cleanup()
{
    // Lets any keyring write a test started finish inside that same test.
    await(TestSupport::services().auth().waitForTokenWrites());
}

// --- Login body ----------------------------------------------------------------------------

void AuthServiceTest::formEncoding_data()
{
    // Each row pairs a value with the exact bytes encodeValue must produce. The form separators &,
    // = and +, and the space, are percent-encoded. The characters a query may carry unescaped pass
    // through as they are. Everything else, including non-ASCII text, goes out as UTF-8 bytes in
    // upper-case hex.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");

    // A null value gives empty bytes, not an error.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("separators") << QStringLiteral("a&b=c+d") << QByteArray("a%26b%3Dc%2Bd");
    QTest::newRow("space") << QStringLiteral("a b") << QByteArray("a%20b");
    QTest::newRow("query set kept") << QStringLiteral("-._~!$'()*,;:@/?") << QByteArray("-._~!$'()*,;:@/?");
    QTest::newRow("others encoded") << QStringLiteral("#%[]\"<>\\^`{|}") << QByteArray("%23%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D");
    // é becomes its two UTF-8 bytes C3 A9 and € its three bytes E2 82 AC, each written as %XX in
    // upper case.
    QTest::newRow("UTF-8, upper-case hex") << QStringLiteral("\u00e9\u20ac") << QByteArray("%C3%A9%E2%82%AC");
    // The plus in an address must be encoded. A form decoder would otherwise read it as a space,
    // and the address would no longer match.
    QTest::newRow("e-mail with plus") << QStringLiteral("me+zelmio@example.com") << QByteArray("me%2Bzelmio@example.com");
    QTest::newRow("line break") << QStringLiteral("a\r\nb") << QByteArray("a%0D%0Ab");
}

void AuthServiceTest::formEncoding()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(FormEncoding::encodeValue(value), encoded);
}

// Round trip through the dev service: a sign-in succeeds only if the password it decodes equals
// the stored one. Each password holds characters the encoding has to escape.
void AuthServiceTest::passwordsArriveUnchanged_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");

    QTest::newRow("ampersand, equals") << QStringLiteral("amp@example.com") << QStringLiteral("a&password=b");
    QTest::newRow("plus and space") << QStringLiteral("plus@example.com") << QStringLiteral("p+ss w+rd");
    QTest::newRow("query characters") << QStringLiteral("query@example.com") << QStringLiteral("/?:@~!$'()*,;");
    // Literal percent sequences must be escaped again (% as %25), not sent as if they were already
    // encoded.
    QTest::newRow("percent sequences") << QStringLiteral("pct@example.com") << QStringLiteral("%41%2B%");
    QTest::newRow("accented") << QStringLiteral("accent@example.com") << QStringLiteral("p\u00e4ssw\u00f6rd\u00e9");
    QTest::newRow("plus in e-mail") << QStringLiteral("me+tag@example.com") << QStringLiteral("secret1");
}

void AuthServiceTest::passwordsArriveUnchanged()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    // The returned account is not needed; only the stored password matters.
    verifiedAccount(email, password);

    const AuthResult accepted = await(TestSupport::services().auth().login(email, password));
    QVERIFY(accepted.success);
    // A password sign-in saves the address exactly as typed, plus sign included.
    QCOMPARE(TestSupport::services().auth().getSavedEmail(), email);

    // A near miss must not pass: the service compares what it decoded.
    const AuthResult refused = await(TestSupport::services().auth().login(email, password + QLatin1Char(' ')));
    QVERIFY(!refused.success);
    QCOMPARE(refused.message, QStringLiteral("Incorrect email or password"));
}

// --- Login replies -------------------------------------------------------------------------

void AuthServiceTest::loginReplies_data()
{
    QTest::addColumn<QString>("account");   // "verified", "unverified" or "" (none)
    QTest::addColumn<QString>("password");  // what the user types
    QTest::addColumn<int>("scriptedStatus"); // 0: the dev service answers itself
    QTest::addColumn<QByteArray>("scriptedBody");
    QTest::addColumn<bool>("success");
    // Optional, so that "no message" stays distinct from an empty message.
    QTest::addColumn<std::optional<QString>>("message");
    // Whether result.email must carry the address that was used.
    QTest::addColumn<bool>("emailInResult");

    using Opt = std::optional<QString>;
    // Rows with status 0 let the dev service decide the reply from its own accounts. The other
    // rows script a raw status and body for the next /auth/token request.
    QTest::newRow("200 accepted") << "verified" << kPassword << 0 << QByteArray() << true << Opt() << true;
    QTest::newRow("401 wrong password") << "verified" << QStringLiteral("wrong1") << 0 << QByteArray() << false
                                        << Opt(QStringLiteral("Incorrect email or password")) << false;
    QTest::newRow("401 unknown account") << "" << kPassword << 0 << QByteArray() << false
                                         << Opt(QStringLiteral("Incorrect email or password")) << false;
    // Only this case returns the raw detail text, and only here does a failed result still carry
    // the address.
    QTest::newRow("403 not verified") << "unverified" << kPassword << 0 << QByteArray() << false
                                      << Opt(QStringLiteral("email_not_verified")) << true;
    // Any 403 whose detail is not exactly the plain string email_not_verified collapses into
    // "Access denied".
    QTest::newRow("403 other detail") << "verified" << kPassword << 403 << QByteArray(R"({"detail":"banned"})")
                                      << false << Opt(QStringLiteral("Access denied")) << false;
    QTest::newRow("403 not JSON") << "verified" << kPassword << 403 << QByteArray("<html>Forbidden</html>") << false
                                  << Opt(QStringLiteral("Access denied")) << false;
    // A detail list holding the same word does not count; only a plain string detail is
    // recognised.
    QTest::newRow("403 detail list") << "verified" << kPassword << 403
                                     << QByteArray(R"({"detail":["email_not_verified"]})") << false
                                     << Opt(QStringLiteral("Access denied")) << false;
    // The dev service itself answers an empty password with 422. Failures other than 401 and 403
    // put the status code into the message.
    QTest::newRow("422 empty password") << "verified" << QString() << 0 << QByteArray() << false
                                        << Opt(QStringLiteral("Login failed (code: 422)")) << false;
    QTest::newRow("500") << "verified" << kPassword << 500 << QByteArray(R"({"detail":"boom"})") << false
                         << Opt(QStringLiteral("Login failed (code: 500)")) << false;
    // Success needs status 200 exactly. A 201 with a well-formed token body still fails and stores
    // nothing.
    QTest::newRow("201 is not 200") << "verified" << kPassword << 201
                                    << QByteArray(R"({"access_token":"t","token_type":"bearer"})") << false
                                    << Opt(QStringLiteral("Login failed (code: 201)")) << false;
}

void AuthServiceTest::loginReplies()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, scriptedStatus);
    QFETCH(QByteArray, scriptedBody);
    QFETCH(bool, success);
    QFETCH(std::optional<QString>, message);
    QFETCH(bool, emailInResult);

    const QString email = QStringLiteral("login-%1@example.com").arg(QLatin1StringView(QTest::currentDataTag())).replace(QLatin1Char(' '), QLatin1Char('-'));
    // An empty column creates no account. Otherwise the account is created with kPassword, and
    // only the "verified" row gets verified set to true.
    if (!account.isEmpty())
        m_service.store().createAccount(email, kPassword).verified = account == QLatin1String("verified");
    // A non-zero status overrides the dev service's own answer for the next /auth/token request
    // only.
    if (scriptedStatus)
        m_service.authRoutes().scriptNextReply(QStringLiteral("/auth/token"), scriptedStatus, scriptedBody);

    const AuthResult result = await(TestSupport::services().auth().login(email, password));
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QCOMPARE(result.email, emailInResult ? std::optional<QString>(email) : std::nullopt);
    // A token is present exactly when the sign-in succeeded.
    QCOMPARE(result.token.has_value(), success);

    AuthService &auth = TestSupport::services().auth();
    if (success) {
        QCOMPARE(auth.getToken(), result.token);
        // The token must be one the dev service issued, not just any string.
        QVERIFY(m_service.store().accountForToken(*result.token).has_value());
        QCOMPARE(auth.getSavedEmail(), email);
        await(auth.waitForTokenWrites());
        // The keyring item is written asynchronously, so it is checked only after the writes
        // settle.
        QCOMPARE(m_secrets.value(QStringLiteral("auth.token")), result.token);
    } else {
        // init signed out, and a failed sign-in must leave the state that way.
        QCOMPARE(auth.getToken(), std::nullopt);
        QCOMPARE(auth.getSavedEmail(), std::nullopt);
    }
}

// Bodies a 200 reply might carry that do not decode into a token reply: a missing field, a field
// of the wrong type, text that is not JSON, and an empty body.
void AuthServiceTest::undecodableTokenReplyThrowsAndStoresNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no access_token") << QByteArray(R"({"token_type":"bearer"})");
    QTest::newRow("no token_type") << QByteArray(R"({"access_token":"new-token"})");
    QTest::newRow("token not a text") << QByteArray(R"({"access_token":42,"token_type":"bearer"})");
    QTest::newRow("not JSON") << QByteArray("ok");
    QTest::newRow("empty") << QByteArray();
}

// Unlike a refused status, which returns an AuthResult, an undecodable 200 reply throws
// DecodingError. The earlier token and address must survive, so nothing may be stored before
// decoding succeeds.
void AuthServiceTest::undecodableTokenReplyThrowsAndStoresNothing()
{
    QFETCH(QByteArray, body);
    AuthService &auth = TestSupport::services().auth();
    auth.saveToken(QStringLiteral("earlier-token"));
    auth.saveEmail(QStringLiteral("earlier@example.com"));
    m_service.authRoutes().scriptNextReply(QStringLiteral("/auth/token"), 200, body);

    QVERIFY_THROWS_EXCEPTION(DecodingError, await(auth.login(QStringLiteral("new@example.com"), kPassword)));
    QCOMPARE(auth.getToken(), QStringLiteral("earlier-token"));
    QCOMPARE(auth.getSavedEmail(), QStringLiteral("earlier@example.com"));
}

void AuthServiceTest::transportFailuresAreThrown()
{
    // Finds a port with nothing listening: take a free port, note its number, close the server.
    // Requests to it then fail at connection time.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TestSupport::services().config().setApiBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));

    AuthService &auth = TestSupport::services().auth();
    const QString email = QStringLiteral("a@example.com");
    // All four operations must throw TransportError instead of returning a failed AuthResult.
    QVERIFY_THROWS_EXCEPTION(TransportError, await(auth.login(email, kPassword)));
    QVERIFY_THROWS_EXCEPTION(TransportError, await(auth.registerAccount(email, kPassword)));
    QVERIFY_THROWS_EXCEPTION(TransportError, await(auth.verifyEmail(email, QStringLiteral("123456"))));
    QVERIFY_THROWS_EXCEPTION(TransportError, await(auth.resendVerificationCode(email)));
    // A failed transport leaves the signed-out state unchanged.
    QCOMPARE(auth.getToken(), std::nullopt);
}

void AuthServiceTest::unsafeServiceAddressSendsNothing()
{
    // A password never travels in the clear to a remote host.
    TestSupport::services().config().setApiBaseUrl(QStringLiteral("http://api.example.com"));
    // A plain-http remote address makes login throw before any request is made.
    QVERIFY_THROWS_EXCEPTION(TransportError,
                             await(TestSupport::services().auth().login(QStringLiteral("a@example.com"), kPassword)));
    // The same address also blocks browser sign-in: nothing is opened and no wait starts.
    TestSupport::services().auth().startGoogleOAuth();
    QVERIFY(m_opener.opened().isEmpty());
    QVERIFY(!TestSupport::services().auth().hasPendingBrowserSignIn());
}

// --- Registration, verification, new code --------------------------------------------------

void AuthServiceTest::registerReplies_data()
{
    QTest::addColumn<bool>("alreadyRegistered");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("scriptedStatus");
    QTest::addColumn<QByteArray>("scriptedBody");
    QTest::addColumn<bool>("success");
    QTest::addColumn<std::optional<QString>>("message");

    using Opt = std::optional<QString>;
    // A successful registration returns the address but no token.
    QTest::newRow("200 created") << false << kPassword << 0 << QByteArray() << true << Opt();
    // The body of a 200 reply is never parsed, so text that is not JSON still counts as success.
    QTest::newRow("200 body not read") << false << kPassword << 200 << QByteArray("not json") << true << Opt();
    // The dev service refuses an existing address with 400, and its detail text is passed through.
    QTest::newRow("400 already registered") << true << kPassword << 0 << QByteArray() << false
                                            << Opt(QStringLiteral("Email already registered"));
    // When the detail is not a plain string, or the body is not JSON, the message falls back to
    // the generic "Registration failed".
    QTest::newRow("400 detail list") << false << kPassword << 400 << QByteArray(R"({"detail":[{"msg":"bad"}]})")
                                     << false << Opt(QStringLiteral("Registration failed"));
    QTest::newRow("400 not JSON") << false << kPassword << 400 << QByteArray("<html/>") << false
                                  << Opt(QStringLiteral("Registration failed"));
    // As with login, failures outside the recognised cases put the status code into the message.
    QTest::newRow("422 empty password") << false << QString() << 0 << QByteArray() << false
                                        << Opt(QStringLiteral("Registration failed (code: 422)"));
    QTest::newRow("500") << false << kPassword << 500 << QByteArray(R"({"detail":"boom"})") << false
                         << Opt(QStringLiteral("Registration failed (code: 500)"));
}

void AuthServiceTest::registerReplies()
{
    QFETCH(bool, alreadyRegistered);
    QFETCH(QString, password);
    QFETCH(int, scriptedStatus);
    QFETCH(QByteArray, scriptedBody);
    QFETCH(bool, success);
    QFETCH(std::optional<QString>, message);

    const QString email = QStringLiteral("register-%1@example.com").arg(QLatin1StringView(QTest::currentDataTag())).replace(QLatin1Char(' '), QLatin1Char('-'));
    if (alreadyRegistered)
        verifiedAccount(email);
    if (scriptedStatus)
        m_service.authRoutes().scriptNextReply(QStringLiteral("/auth/register"), scriptedStatus, scriptedBody);

    const AuthResult result = await(TestSupport::services().auth().registerAccount(email, password));
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QCOMPARE(result.email, success ? std::optional<QString>(email) : std::nullopt);
    QCOMPARE(result.token, std::nullopt);
    QCOMPARE(TestSupport::services().auth().getToken(), std::nullopt); // registering signs nobody in
}

void AuthServiceTest::registerVerifyThenSignIn()
{
    AuthService &auth = TestSupport::services().auth();
    const QString email = QStringLiteral("new-user@example.com");
    // Records each verification code the dev service sends; argument 1 of each signal is the code
    // itself.
    QSignalSpy codes(&m_service.authRoutes(), &DevAuthRoutes::verificationCodeSent);

    QVERIFY(await(auth.registerAccount(email, kPassword)).success);
    QCOMPARE(codes.size(), 1);
    // Until the address is verified, a correct password is refused with the raw email_not_verified
    // detail.
    QCOMPARE(await(auth.login(email, kPassword)).message, QStringLiteral("email_not_verified"));

    // A new code replaces the first one.
    QVERIFY(await(auth.resendVerificationCode(email)));
    QCOMPARE(codes.size(), 2);
    const QString firstCode = codes.at(0).at(1).toString();
    const QString code = codes.at(1).at(1).toString();
    // The two codes can match by chance, so the old code is tried only when they differ. In that
    // case it must be refused.
    if (firstCode != code)
        QCOMPARE(await(auth.verifyEmail(email, firstCode)).message, QStringLiteral("Invalid verification code"));

    // The new code verifies the address and signs the user in with the token from the reply.
    const AuthResult verified = await(auth.verifyEmail(email, code));
    QVERIFY(verified.success);
    QVERIFY(verified.token);
    QCOMPARE(verified.email, email);
    QCOMPARE(auth.getToken(), verified.token);
    QCOMPARE(auth.getSavedEmail(), std::nullopt); // only a password sign-in writes the address

    auth.logout();
    // After signing out, the now-verified account signs in by password, and this time the address
    // is saved.
    QVERIFY(await(auth.login(email, kPassword)).success);
    QCOMPARE(auth.getSavedEmail(), email);
}

void AuthServiceTest::verifyReplies_data()
{
    QTest::addColumn<int>("scriptedStatus");
    QTest::addColumn<QByteArray>("scriptedBody");
    QTest::addColumn<bool>("success");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<std::optional<QString>>("message");

    using Opt = std::optional<QString>;
    // Any 200 counts as success. A token is held only when the body carries one, so an empty body
    // or a message-only body succeeds without signing in.
    QTest::newRow("200 with token") << 200 << QByteArray(R"({"access_token":"verified-token","token_type":"bearer"})")
                                    << true << Opt(QStringLiteral("verified-token")) << Opt();
    QTest::newRow("200 empty body") << 200 << QByteArray() << true << Opt() << Opt();
    QTest::newRow("200 message only") << 200 << QByteArray(R"({"message":"verified"})") << true << Opt() << Opt();
    // Failures report the detail text whatever the status. A body that is not JSON, or a detail
    // list, falls back to "Verification failed"; unlike login, the status code never appears in
    // the message.
    QTest::newRow("400 detail") << 400 << QByteArray(R"({"detail":"Code expired"})") << false << Opt()
                                << Opt(QStringLiteral("Code expired"));
    QTest::newRow("500 detail") << 500 << QByteArray(R"({"detail":"Try later"})") << false << Opt()
                                << Opt(QStringLiteral("Try later"));
    QTest::newRow("500 not JSON") << 500 << QByteArray("Internal Server Error") << false << Opt()
                                  << Opt(QStringLiteral("Verification failed"));
    QTest::newRow("422 detail list") << 422 << QByteArray(R"({"detail":[{"msg":"field required"}]})") << false
                                     << Opt() << Opt(QStringLiteral("Verification failed"));
}

void AuthServiceTest::verifyReplies()
{
    QFETCH(int, scriptedStatus);
    QFETCH(QByteArray, scriptedBody);
    QFETCH(bool, success);
    QFETCH(std::optional<QString>, token);
    QFETCH(std::optional<QString>, message);

    const QString email = QStringLiteral("verify@example.com");
    // Every row is scripted, so no account has to exist for this address.
    m_service.authRoutes().scriptNextReply(QStringLiteral("/auth/verify-email"), scriptedStatus, scriptedBody);
    const AuthResult result = await(TestSupport::services().auth().verifyEmail(email, QStringLiteral("123456")));
    QCOMPARE(result.success, success);
    QCOMPARE(result.token, token);
    QCOMPARE(result.message, message);
    QCOMPARE(result.email, success ? std::optional<QString>(email) : std::nullopt);
    // The held token equals the reply's token: set when present, otherwise still none from init.
    QCOMPARE(TestSupport::services().auth().getToken(), token);
    QCOMPARE(TestSupport::services().auth().getSavedEmail(), std::nullopt);
}

void AuthServiceTest::resendReplies()
{
    AuthService &auth = TestSupport::services().auth();
    // Created without being verified, which leaves the account waiting for a code.
    m_service.store().createAccount(QStringLiteral("pending@example.com"), kPassword);
    QVERIFY(await(auth.resendVerificationCode(QStringLiteral("pending@example.com"))));
    QVERIFY(!await(auth.resendVerificationCode(QStringLiteral("nobody@example.com"))));      // 404
    QVERIFY(!await(auth.resendVerificationCode(QString())));                                 // 422
    m_service.authRoutes().scriptNextReply(QStringLiteral("/auth/resend-verification"), 201, QByteArray("{}"));
    // Only 200 counts; a scripted 201 with an empty JSON object makes the resend report failure.
    QVERIFY(!await(auth.resendVerificationCode(QStringLiteral("pending@example.com"))));
}

// --- Browser sign-in -----------------------------------------------------------------------

void AuthServiceTest::browserSignInOpensTheServicePage()
{
    AuthService &auth = TestSupport::services().auth();
    // No wait exists before the first start.
    QVERIFY(!auth.hasPendingBrowserSignIn());
    auth.startGoogleOAuth();
    QCOMPARE(m_opener.opened().size(), 1);
    // Compared in fully encoded form, so the test pins the exact text sent, including the redirect
    // address carried in the query.
    QCOMPARE(m_opener.opened().first().toString(QUrl::FullyEncoded),
             m_service.apiBaseUrl() + QStringLiteral("/auth/oauth/google/authorize?redirect_uri=zelmio://oauth/callback"));
    QVERIFY(auth.hasPendingBrowserSignIn());

    // The dev service's page for that exact address exists.
    HttpClient &http = TestSupport::services().http();
    // Fetched through the app's own HttpClient, which shows that the opened address points at a
    // real dev-service page.
    const HttpReply page = await(http.send(QNetworkRequest(m_opener.opened().first()), "GET"));
    QCOMPARE(page.status, 200);

    // A refused open changes nothing about the wait.
    m_opener.setAccepts(false);
    auth.startGoogleOAuth();
    // Restored at once, so the refusal cannot reach the check below or any later test.
    m_opener.setAccepts(true);
    QVERIFY(auth.hasPendingBrowserSignIn());
}

void AuthServiceTest::browserSignInExpires()
{
    AuthService &auth = TestSupport::services().auth();
    auth.startGoogleOAuth();
    // With lifetime L, the wait is still pending at L minus one second and is over at exactly L. A
    // wait counts only while the elapsed time is under L.
    m_now += AuthService::kBrowserSignInLifetime - std::chrono::seconds(1);
    QVERIFY(auth.hasPendingBrowserSignIn());
    m_now += std::chrono::seconds(1);
    QVERIFY(!auth.hasPendingBrowserSignIn());

    auth.startGoogleOAuth(); // starting again waits anew
    // Starting again measures from the current m_now, so the advanced clock does not end the new
    // wait.
    QVERIFY(auth.hasPendingBrowserSignIn());
}

void AuthServiceTest::browserSignInEndsWithATokenOrASignOut()
{
    AuthService &auth = TestSupport::services().auth();
    auth.startGoogleOAuth();
    // Saving a token ends the wait.
    auth.saveToken(QStringLiteral("from-browser"));
    QVERIFY(!auth.hasPendingBrowserSignIn());

    auth.startGoogleOAuth();
    // Signing out also ends it, without any token.
    auth.logout();
    QVERIFY(!auth.hasPendingBrowserSignIn());
}

// --- Secrecy ------------------------------------------------------------------------------

void AuthServiceTest::tokenAppearsInNoLogAndNoFile()
{
    // Collects log output for as long as it exists.
    TestSupport::LogCapture log;
    AuthService &auth = TestSupport::services().auth();
    const QString email = QStringLiteral("quiet@example.com");
    // The space, ampersand and equals sign are all escaped in the request body, yet the log and
    // file checks look for the password as typed.
    const QString password = QStringLiteral("pa ss&word=1");
    verifiedAccount(email, password);

    const AuthResult result = await(auth.login(email, password));
    QVERIFY(result.success);
    // Also touches the device id and browser sign-in, so whatever those paths log or write is
    // searched too. The wait lets keyring writes finish before searching.
    auth.getDeviceId();
    auth.startGoogleOAuth();
    await(auth.waitForTokenWrites());

    const QByteArray token = result.token->toUtf8();
    QVERIFY(!log.anyContains(*result.token));
    QVERIFY(!log.anyContains(password));
    // The support-folder search here compares bytes, so the token is given as UTF-8.
    QVERIFY(!supportFolderContains(token));
    QVERIFY(!supportFolderContains(password.toUtf8()));
}

ZELMIO_TEST_MAIN_WITH(AuthServiceTest, TestSupport::fakeParts({.browser = true, .keyring = true}))
#include "tst_authservice.moc"
