/*
 * Serves the dev service's sign-in routes on a QHttpServer, backed by DevStore accounts and
 * tokens. Password sign-in reads a form body, while registration, email verification and resending
 * a code read JSON bodies. A browser sign-in page posts a form that redirects to the callback
 * address with a fresh token. Each POST route registered here goes through routePost, which first
 * returns and discards any reply set by scriptNextReply for that path, so a test can inject one
 * reply before normal handling resumes. Registration and resend store a six-digit code through
 * sendVerificationCode, and verifyEmail compares against that stored code and clears it.
 */
#include "DevAuthRoutes.h"

#include "DevHttp.h"
#include "DevStore.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <optional>

using StatusCode = QHttpServerResponse::StatusCode;

namespace {

// application/x-www-form-urlencoded: "+" is a space, every value percent-decoded as UTF-8.
// The first of repeated names wins.
QHash<QString, QString> parseForm(const QByteArray &body)
{
    // Worked example: "a=1&a=2&b" gives a:"1" and b:"". Because '+' is replaced before
    // percent-decoding, "x=a%2Bb+c" gives x:"a+b c".
    QHash<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        // A pair with no '=' is all name, and its value is an empty QString.
        const QString name = decode(pair.left(equals < 0 ? pair.size() : equals));
        const QString value = equals < 0 ? QString() : decode(pair.mid(equals + 1));
        if (!fields.contains(name))
            fields.insert(name, value);
    }
    return fields;
}

// The request's JSON object, or nullopt when the body is not one.
std::optional<QJsonObject> jsonBody(const QHttpServerRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    // A JSON array or scalar that parses cleanly still yields nullopt, so callers answer 400
    // rather than 422.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The text members `names` of `object`; nullopt when one is missing or not a non-empty text.
std::optional<QStringList> textMembers(const QJsonObject &object, const QStringList &names)
{
    QStringList values;
    for (const QString &name : names) {
        const QJsonValue value = object.value(name);
        // Numbers, null, arrays and empty strings all fail, and the first failing name ends the
        // scan.
        if (!value.isString() || value.toString().isEmpty())
            return std::nullopt;
        values << value.toString();
    }
    return values;
}

// A validation error shaped like the real service's: "detail" is a list, one entry per field.
QHttpServerResponse missingFields(const QStringList &names)
{
    QJsonArray detail;
    for (const QString &name : names)
        detail.append(QJsonObject{{QStringLiteral("loc"), QJsonArray{QStringLiteral("body"), name}},
                                  {QStringLiteral("msg"), QStringLiteral("field required")}});
    // Sent as 422, one detail entry per name passed in.
    return DevHttp::json(QJsonObject{{QStringLiteral("detail"), detail}}, StatusCode::UnprocessableEntity);
}

QHttpServerResponse invalidBody()
{
    return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Request body must be a JSON object"));
}

QHttpServerResponse loginResponse(const QString &token)
{
    return DevHttp::json(QJsonObject{{QStringLiteral("access_token"), token},
                                     {QStringLiteral("token_type"), QStringLiteral("bearer")}});
}

QHttpServerResponse page(const QByteArray &html, StatusCode status = StatusCode::Ok)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html, status);
}

// A fixed page (nothing from the request is echoed into it).
const QByteArray kSignInPage = QByteArrayLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Zelmio dev sign-in</title></head>"
    "<body><h1>Zelmio dev service</h1><p>Sign in with a dev account to return to the app.</p>"
    "<form method=\"post\"><label>E-mail <input name=\"username\" type=\"email\" required></label> "
    "<label>Password <input name=\"password\" type=\"password\" required></label> "
    "<button type=\"submit\">Sign in</button></form></body></html>");

} // namespace

DevAuthRoutes::DevAuthRoutes(QHttpServer &server, DevStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    routePost(server, QStringLiteral("/auth/token"), &DevAuthRoutes::token);
    routePost(server, QStringLiteral("/auth/register"), &DevAuthRoutes::registerAccount);
    routePost(server, QStringLiteral("/auth/verify-email"), &DevAuthRoutes::verifyEmail);
    routePost(server, QStringLiteral("/auth/resend-verification"), &DevAuthRoutes::resendVerification);
    routePost(server, QStringLiteral("/auth/oauth/google/authorize"), &DevAuthRoutes::browserSignIn);
    server.route(QStringLiteral("/auth/oauth/google/authorize"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) { return browserSignInPage(request); });
}

void DevAuthRoutes::routePost(QHttpServer &server, const QString &path, Handler handler)
{
    server.route(path, QHttpServerRequest::Method::Post, [this, path, handler](const QHttpServerRequest &request) {
        // Scripted replies are keyed by the exact route path string, at most one per path.
        const auto scripted = m_scripted.constFind(path);
        if (scripted == m_scripted.constEnd())
            return (this->*handler)(request);
        // The reply is copied out before erase, since the iterator's value is gone afterwards;
        // this makes a scripted reply apply to one request only.
        const ScriptedReply reply = *scripted;
        m_scripted.erase(scripted);
        // The scripted body and status are sent as given, with an application/json content type.
        return QHttpServerResponse(QByteArrayLiteral("application/json"), reply.body,
                                   QHttpServerResponse::StatusCode(reply.status));
    });
}

void DevAuthRoutes::scriptNextReply(const QString &path, int status, const QByteArray &body)
{
    // QHash::insert replaces, so scripting the same path twice before a request keeps only the
    // second reply.
    m_scripted.insert(path, ScriptedReply{status, body});
}

QHttpServerResponse DevAuthRoutes::token(const QHttpServerRequest &request)
{
    const QHash<QString, QString> form = parseForm(request.body());
    const QString email = form.value(QStringLiteral("username"));
    const QString password = form.value(QStringLiteral("password"));
    // Empty values count as missing, and the 422 always names both fields, even if only one is
    // absent.
    if (email.isEmpty() || password.isEmpty())
        return missingFields({QStringLiteral("username"), QStringLiteral("password")});
    const DevStore::Account *account = m_store.accountByEmail(email);
    // An unknown email and a wrong password give the same 401.
    if (!account || !m_store.passwordMatches(*account, password))
        return DevHttp::error(StatusCode::Unauthorized, QStringLiteral("Incorrect email or password"));
    // Checked only after the password matches, so an unverified account with the right password
    // gets 403 and no token.
    if (!account->verified)
        return DevHttp::error(StatusCode::Forbidden, QStringLiteral("email_not_verified"));
    return loginResponse(m_store.issueToken(account->id));
}

QHttpServerResponse DevAuthRoutes::registerAccount(const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return invalidBody();
    const QStringList names{QStringLiteral("email"), QStringLiteral("password")};
    const std::optional<QStringList> values = textMembers(*body, names);
    // missingFields lists every requested name, including those that were present and valid.
    if (!values)
        return missingFields(names);
    const QString &email = values->at(0);
    const QString &password = values->at(1);
    // The only address check is for an '@', so "a@" passes.
    if (!email.contains(QLatin1Char('@')))
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Invalid email address"));
    // QString::size counts UTF-16 code units, not characters.
    if (password.size() < 6)
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Password must be at least 6 characters"));
    // A duplicate email is refused before anything is stored.
    if (m_store.accountByEmail(email))
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Email already registered"));
    m_store.createAccount(email, password);
    // sendVerificationCode looks the new account up again by email to attach the code.
    sendVerificationCode(email);
    return DevHttp::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Verification code sent")},
                                     {QStringLiteral("email"), email}});
}

QHttpServerResponse DevAuthRoutes::verifyEmail(const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return invalidBody();
    const QStringList names{QStringLiteral("email"), QStringLiteral("verification_code")};
    const std::optional<QStringList> values = textMembers(*body, names);
    if (!values)
        return missingFields(names);
    DevStore::Account *account = m_store.accountByEmail(values->at(0));
    if (!account)
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("User not found"));
    if (account->verified)
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Email already verified"));
    // An account with no stored code rejects every code, so verification needs a code to have been
    // sent first.
    if (account->verificationCode.isEmpty() || account->verificationCode != values->at(1))
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Invalid verification code"));
    account->verified = true;
    // Clearing the code makes it single-use.
    account->verificationCode.clear();
    // A successful verification signs the user in at once with a new token.
    return loginResponse(m_store.issueToken(account->id));
}

QHttpServerResponse DevAuthRoutes::resendVerification(const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return invalidBody();
    const QStringList names{QStringLiteral("email")};
    const std::optional<QStringList> values = textMembers(*body, names);
    if (!values)
        return missingFields(names);
    const DevStore::Account *account = m_store.accountByEmail(values->at(0));
    if (!account)
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("User not found"));
    if (account->verified)
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Email already verified"));
    // The stored email is passed on, and the new code replaces any earlier one on the account.
    sendVerificationCode(account->email);
    return DevHttp::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Verification code sent")}});
}

QHttpServerResponse DevAuthRoutes::browserSignInPage(const QHttpServerRequest &request)
{
    // The decoded redirect_uri must equal callbackAddress exactly; otherwise the answer is a 400
    // and no page is shown.
    if (request.query().queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) != callbackAddress())
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Invalid redirect_uri"));
    return page(kSignInPage);
}

QHttpServerResponse DevAuthRoutes::browserSignIn(const QHttpServerRequest &request)
{
    // Unlike token, this route has no separate missing-field answer: any failed lookup or password
    // check yields the 401 page.
    const QHash<QString, QString> form = parseForm(request.body());
    const DevStore::Account *account = m_store.accountByEmail(form.value(QStringLiteral("username")));
    if (!account || !m_store.passwordMatches(*account, form.value(QStringLiteral("password"))))
        return page(QByteArrayLiteral("<!DOCTYPE html><p>Incorrect email or password.</p>"), StatusCode::Unauthorized);
    if (!account->verified)
        return page(QByteArrayLiteral("<!DOCTYPE html><p>This e-mail address is not verified yet.</p>"),
                    StatusCode::Forbidden);
    const QString token = m_store.issueToken(account->id);
    // 302 Found, with the token carried in the Location query to the callback address.
    QHttpServerResponse response(StatusCode::Found);
    response.setHeader(QByteArrayLiteral("Location"),
                       callbackAddress().toUtf8() + "?token=" + QUrl::toPercentEncoding(token));
    return response;
}

void DevAuthRoutes::sendVerificationCode(const QString &email)
{
    DevStore::Account *account = m_store.accountByEmail(email);
    if (!account)
        return;
    // bounded(1000000) gives 0 to 999999, and rightJustified pads to six digits, e.g. 4217 becomes
    // "004217".
    account->verificationCode = QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, QLatin1Char('0'));
    // The dev service sends no mail: whoever runs it reads the code here.
    const QByteArray line = "[DevService] Verification code for " + email.toUtf8() + ": "
                            + account->verificationCode.toUtf8() + '\n';
    // Flushed at once so a reader of the process's output sees the code without waiting for the
    // buffer to fill.
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    // Emitted after the printout, carrying the account's stored email and its new code.
    Q_EMIT verificationCodeSent(account->email, account->verificationCode);
}
