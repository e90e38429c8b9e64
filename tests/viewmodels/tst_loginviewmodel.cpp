/*
 * Tests the login view model against two HTTP servers. One is a ScriptedHttpServer that can
 * answer, hold back or stay silent and records each request. The other is a DevService whose auth
 * routes give a scripted status and body. Each test builds a model on the shared services, fills
 * it with prepare, and runs one operation through run. It then checks the texts, the screen, the
 * busy flag and the success handler. init returns everything these tests change to one starting
 * point, and cleanup releases any held request.
 */
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevAuthRoutes.h"
#include "DevService.h"
#include "services/AuthService.h"
#include "services/HttpClient.h"
#include "support/Await.h"
#include "support/MemorySecretStore.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/LoginViewModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::ScriptedHttpServer;

// Lets LoginViewState be held in a QVariant, as a QTest data column needs.
Q_DECLARE_METATYPE(LoginViewState)

namespace {

// One value per request the login screen can send; run maps each to its call and pathOf to its
// endpoint.
enum class Operation { Login, Register, Verify, Resend };

// Returns the task unawaited, so a test can start an operation and keep it while the server holds
// the request.
QCoro::Task<void> run(LoginViewModel &model, Operation operation)
{
    switch (operation) {
    case Operation::Login:
        return model.login();
    case Operation::Register:
        return model.registerAccount();
    case Operation::Verify:
        return model.verifyEmail();
    case Operation::Resend:
        return model.resendCode();
    }
    // Every enumerator returns above; only a value outside the enum gets here.
    Q_UNREACHABLE();
}

QString pathOf(Operation operation)
{
    switch (operation) {
    case Operation::Login:
        return QStringLiteral("/auth/token");
    case Operation::Register:
        return QStringLiteral("/auth/register");
    case Operation::Verify:
        return QStringLiteral("/auth/verify-email");
    case Operation::Resend:
        return QStringLiteral("/auth/resend-verification");
    }
    Q_UNREACHABLE();
}

// Fields filled so that every operation passes its validation, on the screen it belongs to.
void prepare(LoginViewModel &model, Operation operation)
{
    // All three fields are set for every operation, so one call serves every screen. The outcomes
    // test relies on switchToRegister and switchToVerifyEmail keeping email and password.
    model.setEmail(QStringLiteral("ada@example.com"));
    model.setPassword(QStringLiteral("secret1"));
    model.setVerificationCode(QStringLiteral("123456"));
    if (operation == Operation::Register)
        model.switchToRegister();
    if (operation == Operation::Verify || operation == Operation::Resend)
        model.switchToVerifyEmail();
}

// A 200 body with an access token; the outcome cases show that it is what makes log-in and
// verification call the success handler.
const QByteArray kTokenReply = R"({"access_token":"tok-1","token_type":"bearer"})";

} // namespace

// Lets Operation be a QTest data column.
Q_DECLARE_METATYPE(Operation)

class TestLoginViewModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A start result of 0 fails the whole test case before any test runs.
        QVERIFY(m_server.start() != 0);
        QVERIFY(m_dev.start() != 0);
    }

    void init()
    {
        // Each test starts on the scripted server with default HTTP timeouts, one-minute sign-in
        // timeouts, answering mode and no recorded requests.
        TestSupport::services().config().setApiBaseUrl(m_server.baseUrl());
        TestSupport::services().http().setTimeouts({});
        TestSupport::services().auth().setRequestTimeouts(HttpClient::kOneMinute);
        m_server.setMode(ScriptedHttpServer::Mode::Answer);
        m_server.clearRequests();
        // Signed out, so the token saved by requestsCarryOnlyTheirContentType does not carry over.
        TestSupport::services().auth().logout();
    }

    void cleanup()
    {
        // A test that fails while a request is held would otherwise leave it held for the next
        // test.
        m_server.releaseHeld();
    }

    // What the service never receives: input that fails the screen's own checks.
    void validation_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        const QString pass = QStringLiteral("secret1");
        // Empty email and password on log-in show only the email message, so the email is checked
        // first.
        QTest::newRow("log-in, nothing typed: the e-mail first")
            << Operation::Login << QString() << QString() << QString() << u"Please enter your email"_qs;
        QTest::newRow("log-in, no password")
            << Operation::Login << u"ada@example.com"_qs << QString() << QString()
            << u"Please enter your password"_qs;
        QTest::newRow("register, no e-mail")
            << Operation::Register << QString() << pass << QString() << u"Please enter your email"_qs;
        QTest::newRow("register, no @")
            << Operation::Register << u"ada.example.com"_qs << pass << QString()
            << u"Please enter a valid email"_qs;
        QTest::newRow("register, five characters")
            << Operation::Register << u"a@b"_qs << u"12345"_qs << QString()
            << u"Password must be at least 6 characters"_qs;
        // Each e with a combining acute is one character in two UTF-16 units: ten code units but
        // five characters, and the rule rejects it.
        QTest::newRow("register, five accented letters in ten code units")
            << Operation::Register << u"a@b"_qs << u"e\u0301e\u0301e\u0301e\u0301e\u0301"_qs
            << QString() << u"Password must be at least 6 characters"_qs;
        // Each family emoji is several code points joined by zero-width joiners; five of them
        // still count as five characters.
        QTest::newRow("register, five family emoji")
            << Operation::Register << u"a@b"_qs << QString(5, u'x').replace(u"x"_qs, u"👨‍👩‍👧"_qs)
            << QString() << u"Password must be at least 6 characters"_qs;
        // Verify with an empty email gives only the code message.
        QTest::newRow("verify, no code (the e-mail is not checked)")
            << Operation::Verify << QString() << QString() << QString()
            << u"Please enter the verification code"_qs;
    }

    void validation()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        LoginViewModel model(TestSupport::services());
        model.setEmail(email);
        model.setPassword(password);
        model.setVerificationCode(code);
        TestSupport::await(run(model, operation));
        QCOMPARE(model.errorMessage(), expected);
        QCOMPARE(model.isBusy(), false);
        // No screen switch is made here, so even the register cases stay on Login; a failed check
        // does not move the screen.
        QCOMPARE(model.viewState(), LoginViewState::Login);
        QVERIFY(m_server.requests().isEmpty());
    }

    // Input that passes is sent exactly as typed: nothing is trimmed, counts are by character.
    void inputIsSentUnchanged_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // A single space passes as an email and goes out unchanged, percent-encoded in the form
        // body.
        QTest::newRow("log-in, an e-mail of one space") << Operation::Login << u" "_qs << u"x"_qs;
        QTest::newRow("register, only @") << Operation::Register << u"@"_qs << u"secret"_qs;
        // Five letters and one flag make six characters, so the password passes the length rule.
        QTest::newRow("register, five letters and a flag")
            << Operation::Register << u"a@b"_qs << u"abcde🇩🇪"_qs;
        // The marks all sit on f, so this is six characters however many follow, and it is sent
        // whole.
        QTest::newRow("register, 10,000 combining marks on one letter")
            << Operation::Register << u"a@b"_qs << (u"abcdef"_qs + QString(10000, QChar(0x0301)));
        QTest::newRow("register, a 10,000-character address")
            << Operation::Register << (QString(10000, u'a') + u"@😀.example"_qs) << u"secret"_qs;
        // Resend does not check the email, so even an empty one is sent.
        QTest::newRow("resend, empty e-mail") << Operation::Resend << QString() << QString();
    }

    void inputIsSentUnchanged()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, email);
        QFETCH(QString, password);
        // A 400 ends each operation at once; only the request body matters here.
        m_server.setReply(pathOf(operation), {400, R"({"detail":"nope"})"});
        LoginViewModel model(TestSupport::services());
        model.setEmail(email);
        model.setPassword(password);
        TestSupport::await(run(model, operation));
        QCOMPARE(m_server.requests().size(), 1);
        const auto request = m_server.requests().constFirst();
        if (operation == Operation::Login) {
            // Log-in is sent as a form, the email as username and then the password; startsWith
            // leaves room for further fields.
            QVERIFY(request.body.startsWith("username=%20&password=x"));
        } else {
            // The other operations send JSON, where the email must match exactly as typed,
            // including the 10,000-character one.
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(body.value(u"email"_qs).toString(), email);
            if (operation == Operation::Register)
                QCOMPARE(body.value(u"password"_qs).toString(), password);
        }
        QCOMPARE(model.isBusy(), false);
    }

    // The sign-in requests ask for no type and never carry the session token, held or not.
    void requestsCarryOnlyTheirContentType_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("log-in") << Operation::Login << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("register") << Operation::Register << QByteArray("application/json");
        QTest::newRow("verify") << Operation::Verify << QByteArray("application/json");
        QTest::newRow("resend") << Operation::Resend << QByteArray("application/json");
    }

    void requestsCarryOnlyTheirContentType()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, contentType);
        // A held token must still not appear as an authorization header on any sign-in request.
        TestSupport::services().auth().saveToken(u"held-session-token"_qs);
        m_server.setReply(pathOf(operation), {400, R"({"detail":"nope"})"});
        LoginViewModel model(TestSupport::services());
        prepare(model, operation);
        TestSupport::await(run(model, operation));
        QCOMPARE(m_server.requests().size(), 1);
        const auto request = m_server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.contentType, contentType);
        // The accept header's value is the failure message, so a failing run shows what was sent.
        QVERIFY2(!request.headers.contains("accept"), request.headers.value("accept").constData());
        QVERIFY(!request.headers.contains("authorization"));
    }

    // A sign-in waits a minute for its answer, longer than the REST client's requests do.
    void aSlowAnswerOutlastsTheRestClientsBounds()
    {
        // After init, both the idle and total sign-in bounds are one minute.
        QCOMPARE(TestSupport::services().auth().requestTimeouts().idle, 60s);
        QCOMPARE(TestSupport::services().auth().requestTimeouts().total, 60s);
        // The REST client gets 100 ms bounds. The held log-in outlasts them by 300 ms and still
        // gets its 401 text, so sign-in does not use them.
        TestSupport::services().http().setTimeouts({100ms, 100ms});
        m_server.setReply(pathOf(Operation::Login), {401, {}});
        m_server.setMode(ScriptedHttpServer::Mode::Hold);
        LoginViewModel model(TestSupport::services());
        prepare(model, Operation::Login);
        QCoro::Task<void> login = run(model, Operation::Login);
        // Waits until the request has reached the server and is held there.
        QTRY_COMPARE(m_server.heldCount(), 1);
        QTest::qWait(300); // well past the REST client's bounds
        m_server.releaseHeld();
        TestSupport::await(std::move(login));
        QCOMPARE(model.errorMessage(), u"Incorrect email or password"_qs);
    }

    // Every outcome of the service, as the user sees it (the dev service answering as told).
    void outcomes_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<LoginViewState>("screen");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("success");
        // signedIn is how many times the success handler must run.
        QTest::addColumn<int>("signedIn");
        using S = LoginViewState;
        QTest::newRow("log-in accepted") << Operation::Login << 200 << kTokenReply << S::Login
                                         << QString() << QString() << 1;
        QTest::newRow("log-in, wrong password") << Operation::Login << 401 << QByteArray()
                                                << S::Login << u"Incorrect email or password"_qs
                                                << QString() << 0;
        // A 403 with detail email_not_verified moves to VerifyEmail with no message; without that
        // JSON, a 403 stays on Login with Access denied.
        QTest::newRow("log-in, address not verified")
            << Operation::Login << 403 << QByteArray(R"({"detail":"email_not_verified"})")
            << S::VerifyEmail << QString() << QString() << 0;
        QTest::newRow("log-in, 403 without JSON") << Operation::Login << 403 << QByteArray("<html>")
                                                  << S::Login << u"Access denied"_qs << QString() << 0;
        QTest::newRow("log-in, server error") << Operation::Login << 500 << QByteArray() << S::Login
                                              << u"Login failed (code: 500)"_qs << QString() << 0;
        // An accepted registration moves to VerifyEmail with a success text but signs nobody in.
        QTest::newRow("register accepted")
            << Operation::Register << 200 << QByteArray() << S::VerifyEmail << QString()
            << u"Registration successful! Please check your email for verification code."_qs << 0;
        QTest::newRow("register refused with a text")
            << Operation::Register << 400 << QByteArray(R"({"detail":"Email already registered"})")
            << S::Register << u"Email already registered"_qs << QString() << 0;
        QTest::newRow("register refused, unreadable body")
            << Operation::Register << 400 << QByteArray("{") << S::Register
            << u"Registration failed"_qs << QString() << 0;
        QTest::newRow("register, server error") << Operation::Register << 500 << QByteArray()
                                                << S::Register << u"Registration failed (code: 500)"_qs
                                                << QString() << 0;
        // Verification with a token signs in and stays on VerifyEmail; without a token it goes
        // back to Login with a prompt to log in.
        QTest::newRow("verified with a token") << Operation::Verify << 200 << kTokenReply
                                               << S::VerifyEmail << QString() << QString() << 1;
        QTest::newRow("verified without a token")
            << Operation::Verify << 200 << QByteArray() << S::Login << QString()
            << u"Email verified successfully! Please login."_qs << 0;
        QTest::newRow("verification refused")
            << Operation::Verify << 400 << QByteArray(R"({"detail":"Invalid verification code"})")
            << S::VerifyEmail << u"Invalid verification code"_qs << QString() << 0;
        // A 500 without a JSON detail gives the generic text, not the status code as log-in and
        // register do.
        QTest::newRow("verification, server error without detail")
            << Operation::Verify << 500 << QByteArray("oops") << S::VerifyEmail
            << u"Verification failed"_qs << QString() << 0;
        QTest::newRow("code sent again") << Operation::Resend << 200 << QByteArray()
                                         << S::VerifyEmail << QString()
                                         << u"Verification code sent! Please check your email."_qs << 0;
        // A 429 on resend shows the fixed retry text.
        QTest::newRow("code not sent") << Operation::Resend << 429 << QByteArray() << S::VerifyEmail
                                       << u"Failed to resend code. Please try again."_qs << QString() << 0;
    }

    void outcomes()
    {
        QFETCH(Operation, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(LoginViewState, screen);
        QFETCH(QString, error);
        QFETCH(QString, success);
        QFETCH(int, signedIn);
        // These outcomes come from the dev service; the next init points the base URL back at the
        // scripted server.
        TestSupport::services().config().setApiBaseUrl(m_dev.apiBaseUrl());
        // Scripts only the next reply on this path.
        m_dev.authRoutes().scriptNextReply(pathOf(operation), status, body);
        LoginViewModel model(TestSupport::services());
        prepare(model, operation);
        int calls = 0;
        bool busyDuringCall = false;
        // Records whether the model is still busy while the handler runs; the signed-in cases
        // require that it is.
        model.setOnLoginSuccess([&] {
            ++calls;
            busyDuringCall = model.isBusy();
        });
        TestSupport::await(run(model, operation));
        QCOMPARE(model.viewState(), screen);
        QCOMPARE(model.errorMessage(), error);
        QCOMPARE(model.successMessage(), success);
        QCOMPARE(calls, signedIn);
        if (signedIn)
            QVERIFY(busyDuringCall);
        QCOMPARE(model.isBusy(), false);
        // Fields are kept after every outcome, except what a screen change forgets on purpose.
        QCOMPARE(model.email(), u"ada@example.com"_qs);
        QCOMPARE(model.password(), u"secret1"_qs);
    }

    // Replies that never came or could not be read: "Network error: " and a sentence that says
    // what happened.
    void failures_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        const QString timedOut = u"Network error: The Zelmio service took too long to answer. Try again."_qs;
        const QString down =
            u"Network error: The Zelmio service cannot be reached. Check the network connection and try again."_qs;
        // A time-out and an unreachable service for each of the four operations, named by path,
        // plus one unreadable-token case for log-in.
        for (const auto operation : {Operation::Login, Operation::Register, Operation::Verify, Operation::Resend}) {
            const QByteArray name = pathOf(operation).toLatin1();
            QTest::addRow("%s, time-out", name.constData()) << operation << u"timeout"_qs << timedOut;
            QTest::addRow("%s, service down", name.constData()) << operation << u"down"_qs << down;
        }
        QTest::newRow("log-in accepted with an unreadable token reply")
            << Operation::Login << u"malformed"_qs
            << u"Network error: The Zelmio service sent an answer that cannot be read. Try again later."_qs;
    }

    void failures()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, how);
        QFETCH(QString, message);
        if (how == u"timeout") {
            // Silent mode never answers; with 200 ms sign-in bounds the wait ends in the time-out
            // message.
            m_server.setMode(ScriptedHttpServer::Mode::Silent);
            TestSupport::services().auth().setRequestTimeouts({200ms, 200ms});
        } else if (how == u"down") {
            // The listening server only picks a port. It is destroyed when this branch ends,
            // before the model is built, so the request meets a closed port.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            TestSupport::services().config().setApiBaseUrl(u"http://127.0.0.1:%1"_qs.arg(closed.serverPort()));
        } else {
            // A 200 with no access_token: the call succeeds but yields no token.
            m_server.setReply(pathOf(operation), {200, R"({"token_type":"bearer"})"});
        }
        LoginViewModel model(TestSupport::services());
        prepare(model, operation);
        // The screen before the request, which a failure must leave unchanged.
        const LoginViewState screen = model.viewState();
        int calls = 0;
        model.setOnLoginSuccess([&calls] { ++calls; });
        TestSupport::await(run(model, operation));
        QCOMPARE(model.errorMessage(), message);
        QCOMPARE(model.successMessage(), QString());
        QCOMPARE(model.isBusy(), false);
        QCOMPARE(model.viewState(), screen);
        QCOMPARE(calls, 0);
        // A failure saves no token.
        QCOMPARE(TestSupport::services().auth().getToken(), std::nullopt);
    }

    // A failed check after a successful registration keeps the success text above the error.
    void failedCheckKeepsTheSuccessText()
    {
        m_server.setReply(pathOf(Operation::Register), {200, {}});
        LoginViewModel model(TestSupport::services());
        prepare(model, Operation::Register);
        // Register passes without a code. Verify then fails its own check without sending
        // anything, so only one request reaches the server.
        model.setVerificationCode(QString());
        TestSupport::await(model.registerAccount());
        TestSupport::await(model.verifyEmail());
        QCOMPARE(model.successMessage(),
                 u"Registration successful! Please check your email for verification code."_qs);
        QCOMPARE(model.errorMessage(), u"Please enter the verification code"_qs);
        QCOMPARE(m_server.requests().size(), 1);
    }

    void screenChanges()
    {
        LoginViewModel model(TestSupport::services());
        model.setEmail(u"ada@example.com"_qs);
        model.setPassword(u"secret1"_qs);
        model.setVerificationCode(u"42"_qs);
        TestSupport::await(model.login()); // 404 from the script: an error text to clear
        QVERIFY(!model.errorMessage().isEmpty());
        // The switch clears the error but keeps every field.
        model.switchToRegister();
        QCOMPARE(model.viewState(), LoginViewState::Register);
        QCOMPARE(model.errorMessage(), QString());
        QCOMPARE(model.password(), u"secret1"_qs); // both screens edit the same fields
        model.switchToVerifyEmail();
        // Back on Login the email stays, while the password and the code are cleared.
        model.backToLogin();
        QCOMPARE(model.viewState(), LoginViewState::Login);
        QCOMPARE(model.email(), u"ada@example.com"_qs);
        QCOMPARE(model.password(), QString());
        QCOMPARE(model.verificationCode(), QString());
    }

    // A change of screen cancels nothing: the refusal lands on the screen shown when it comes.
    void switchingScreensMidRequest()
    {
        m_server.setReply(pathOf(Operation::Login), {401, {}});
        m_server.setMode(ScriptedHttpServer::Mode::Hold);
        LoginViewModel model(TestSupport::services());
        prepare(model, Operation::Login);
        // Started but not awaited; the server holds the request while the screen changes.
        auto task = model.login();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QVERIFY(model.isBusy());
        model.switchToRegister();
        // The switch clears the error at once, while the request keeps running and the model stays
        // busy.
        QCOMPARE(model.errorMessage(), QString());
        QVERIFY(model.isBusy());
        m_server.releaseHeld();
        TestSupport::await(std::move(task));
        QCOMPARE(model.viewState(), LoginViewState::Register);
        // The held 401 arrives after the switch, and its message shows on Register.
        QCOMPARE(model.errorMessage(), u"Incorrect email or password"_qs);
        QCOMPARE(model.isBusy(), false);
    }

    // One busy flag for both: the first operation to end clears it; both texts land.
    void overlappingVerifyAndResend()
    {
        m_server.setReply(pathOf(Operation::Verify), {400, R"({"detail":"Invalid verification code"})"});
        m_server.setReply(pathOf(Operation::Resend), {200, {}});
        m_server.setMode(ScriptedHttpServer::Mode::Hold);
        LoginViewModel model(TestSupport::services());
        prepare(model, Operation::Verify);
        // Verify and resend are held together and released oldest first.
        auto verify = model.verifyEmail();
        QTRY_COMPARE(m_server.heldCount(), 1);
        auto resend = model.resendCode();
        QTRY_COMPARE(m_server.heldCount(), 2);
        m_server.releaseOldest();
        TestSupport::await(std::move(verify));
        // The first to end clears the shared busy flag, though resend is still pending.
        QCOMPARE(model.isBusy(), false);
        QCOMPARE(model.errorMessage(), u"Invalid verification code"_qs);
        m_server.releaseOldest();
        TestSupport::await(std::move(resend));
        // Resend's success leaves the verify error in place, so both texts show.
        QCOMPARE(model.errorMessage(), u"Invalid verification code"_qs);
        QCOMPARE(model.successMessage(), u"Verification code sent! Please check your email."_qs);
        QCOMPARE(model.isBusy(), false);
    }

    // The window closed while a request ran: its outcome touches nothing.
    void outcomeAfterTheModelIsGone()
    {
        m_server.setReply(pathOf(Operation::Login), {200, kTokenReply});
        m_server.setMode(ScriptedHttpServer::Mode::Hold);
        auto model = std::make_unique<LoginViewModel>(TestSupport::services());
        prepare(*model, Operation::Login);
        int calls = 0;
        model->setOnLoginSuccess([&calls] { ++calls; });
        auto task = model->login();
        QTRY_COMPARE(m_server.heldCount(), 1);
        // The model is destroyed while its log-in is held; the task is kept and awaited.
        model.reset();
        m_server.releaseHeld();
        TestSupport::await(std::move(task));
        // The token reply arrives with no model left, and the success handler is not called.
        QCOMPARE(calls, 0);
    }

    // The success handler may end the model itself (the window closes); nothing runs after.
    void handlerThatEndsTheModel()
    {
        m_server.setReply(pathOf(Operation::Login), {200, kTokenReply});
        // Allocated raw so the handler can delete it; nothing touches model after the await.
        auto *model = new LoginViewModel(TestSupport::services());
        prepare(*model, Operation::Login);
        int calls = 0;
        model->setOnLoginSuccess([&] {
            ++calls;
            delete model;
        });
        TestSupport::await(model->login());
        QCOMPARE(calls, 1);
    }

    void browserSignInCompletion()
    {
        LoginViewModel model(TestSupport::services());
        int calls = 0;
        model.setOnLoginSuccess([&calls] { ++calls; });
        // Waiting for a browser sign-in; switching screens must not end the wait.
        model.setIsWaitingForOAuth(true);
        model.switchToVerifyEmail(); // no screen change ends the wait
        QVERIFY(model.isWaitingForOAuth());
        Q_EMIT Notifications::shared().oauthLoginCompleted(u"token"_qs);
        // The wait ends without calling the success handler or changing the screen.
        QTRY_COMPARE(model.isWaitingForOAuth(), false);
        QCOMPARE(calls, 0); // the callback handler starts the application, not this model
        QCOMPARE(model.viewState(), LoginViewState::VerifyEmail);

        // Not waiting: nothing changes.
        Q_EMIT Notifications::shared().oauthLoginCompleted(u"token"_qs);
        // A second notification while not waiting must change nothing; processEvents lets any
        // queued delivery happen first.
        QCoreApplication::processEvents();
        QCOMPARE(model.isWaitingForOAuth(), false);
        QCOMPARE(model.errorMessage(), QString());
        QCOMPARE(model.viewState(), LoginViewState::VerifyEmail);
    }

    void notificationAfterTheModelIsGone()
    {
        {
            // The model is destroyed before the queued notification can reach it.
            LoginViewModel model(TestSupport::services());
            model.setIsWaitingForOAuth(true);
            Q_EMIT Notifications::shared().oauthLoginCompleted(u"token"_qs); // queued
        }
        QCoreApplication::processEvents(); // the queued delivery finds no model
    }

private:
    TestSupport::MemorySecretStore &m_keyring = TestSupport::memoryKeyring();
    // Serves the outcomes test, whose auth routes reply as scripted.
    DevService m_dev;
    ScriptedHttpServer m_server; // for replies held back, never given, or inspected
};

ZELMIO_TEST_MAIN_WITH(TestLoginViewModel, TestSupport::fakeParts({.keyring = true}))
#include "tst_loginviewmodel.moc"
