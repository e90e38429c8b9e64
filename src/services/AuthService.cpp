#include "services/AuthService.h"

#include "core/AppConfig.h"
#include "core/LocalFile.h"
#include "core/Log.h"
#include "models/DecodingError.h"
#include "models/JsonReader.h"
#include "platform/UrlOpener.h"
#include "services/FormEncoding.h"
#include "services/HttpClient.h"
#include "services/SupportFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QString emailFilePath()
{
    return SupportFolder::file(QStringLiteral("user.email"));
}

QString deviceIdFilePath()
{
    return SupportFolder::file(QStringLiteral("device.id"));
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The "detail" of an ErrorResponse body, or nothing when the body is not one.
std::optional<QString> errorDetail(const QByteArray &body)
{
    try {
        return ErrorResponse::fromJson(JsonReader::parse(body)).detail;
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

AuthResult failure(const QString &message, std::optional<QString> email = std::nullopt)
{
    return AuthResult{false, std::nullopt, std::move(email), message};
}

QString withCode(const char *text, int status)
{
    return QLatin1String(text) + QLatin1String(" (code: ") + QString::number(status) + QLatin1Char(')');
}

} // namespace


AuthService::AuthService(HttpClient &http, const AppConfig &config, SecretStore &keyring, UrlOpener &browser)
    : m_http(http)
    , m_config(config)
    , m_browser(browser)
    , m_tokenStore(keyring)
{
}

// --- Session token -------------------------------------------------------------------------

QCoro::Task<void> AuthService::loadToken()
{
    return m_tokenStore.load();
}

std::optional<QString> AuthService::getToken() const
{
    return m_tokenStore.token();
}

void AuthService::saveToken(const QString &token)
{
    m_browserSignInStartedAt.reset();
    m_tokenStore.save(token);
}

void AuthService::logout()
{
    m_browserSignInStartedAt.reset();
    m_tokenStore.clear();
    QFile::remove(emailFilePath());
}

QCoro::Task<void> AuthService::waitForTokenWrites()
{
    return m_tokenStore.waitForWrites();
}

// --- Local identity ------------------------------------------------------------------------

void AuthService::saveEmail(const QString &email)
{
    LocalFile::writeAtomically(emailFilePath(), email.toUtf8());
}

std::optional<QString> AuthService::getSavedEmail() const
{
    return LocalFile::readTrimmedText(emailFilePath());
}

QString AuthService::getDeviceId() const
{
    const QString path = deviceIdFilePath();
    if (const std::optional<QString> existing = LocalFile::readTrimmedText(path))
        return *existing;
    const QString id = QStringLiteral("macos-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // A failed write is not fatal: this run uses the identifier, the next call forms another.
    LocalFile::writeAtomically(path, id.toUtf8());
    return id;
}

// --- Requests ------------------------------------------------------------------------------

// The API base URL followed by `pathAndQuery`; an empty URL when that is no address the
// credentials may travel to (https, or plain http to a loopback host only).
QUrl AuthService::serviceUrl(const QString &pathAndQuery) const
{
    const QUrl url(m_config.apiBaseUrl() + pathAndQuery, QUrl::StrictMode);
    if (!url.isValid() || !AppConfig::isAllowedServiceUrl(url, false))
        return {};
    return url;
}

QCoro::Task<HttpReply> AuthService::post(QString path, QByteArray contentType, QByteArray body)
{
    const QUrl url = serviceUrl(path);
    if (url.isEmpty())
        throw TransportError(QNetworkReply::ProtocolUnknownError,
                             QStringLiteral("The service address is not a valid https address"));
    QNetworkRequest request = m_http.jsonRequest(url);
    // The sign-in endpoints are asked for no particular type and never carry the bearer token.
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArray());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    co_return co_await m_http.sendWithin(m_requestTimeouts, request, QByteArrayLiteral("POST"), body);
}

QCoro::Task<AuthResult> AuthService::login(QString email, QString password)
{
    const QByteArray body = "username=" + FormEncoding::encodeValue(email) + "&password="
                            + FormEncoding::encodeValue(password);
    const HttpReply reply =
        co_await post(QStringLiteral("/auth/token"), QByteArrayLiteral("application/x-www-form-urlencoded"), body);

    switch (reply.status) {
    case 200: {
        // An undecodable token reply throws DecodingError: nothing is stored.
        const LoginResponse response = LoginResponse::fromJson(JsonReader::parse(reply.body));
        saveToken(response.accessToken);
        saveEmail(email);
        co_return AuthResult{true, response.accessToken, email, std::nullopt};
    }
    case 401:
        co_return failure(QStringLiteral("Incorrect email or password"));
    case 403:
        if (errorDetail(reply.body) == kEmailNotVerified)
            co_return failure(kEmailNotVerified, email);
        co_return failure(QStringLiteral("Access denied"));
    default:
        co_return failure(withCode("Login failed", reply.status));
    }
}

QCoro::Task<AuthResult> AuthService::registerAccount(QString email, QString password)
{
    const QByteArray body = compactJson({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const HttpReply reply =
        co_await post(QStringLiteral("/auth/register"), QByteArrayLiteral("application/json"), body);

    if (reply.status == 200)
        co_return AuthResult{true, std::nullopt, email, std::nullopt};
    if (reply.status == 400)
        co_return failure(errorDetail(reply.body).value_or(QStringLiteral("Registration failed")));
    co_return failure(withCode("Registration failed", reply.status));
}

QCoro::Task<AuthResult> AuthService::verifyEmail(QString email, QString code)
{
    const QByteArray body =
        compactJson({{QStringLiteral("email"), email}, {QStringLiteral("verification_code"), code}});
    const HttpReply reply =
        co_await post(QStringLiteral("/auth/verify-email"), QByteArrayLiteral("application/json"), body);

    if (reply.status != 200)
        co_return failure(errorDetail(reply.body).value_or(QStringLiteral("Verification failed")));
    try {
        const LoginResponse response = LoginResponse::fromJson(JsonReader::parse(reply.body));
        saveToken(response.accessToken);
        co_return AuthResult{true, response.accessToken, email, std::nullopt};
    } catch (const DecodingError &) {
        // Verified, but no session: the user signs in with the password next.
        co_return AuthResult{true, std::nullopt, email, std::nullopt};
    }
}

QCoro::Task<bool> AuthService::resendVerificationCode(QString email)
{
    const QByteArray body = compactJson({{QStringLiteral("email"), email}});
    const HttpReply reply =
        co_await post(QStringLiteral("/auth/resend-verification"), QByteArrayLiteral("application/json"), body);
    co_return reply.status == 200;
}

// --- Browser sign-in -----------------------------------------------------------------------

void AuthService::startGoogleOAuth()
{
    // The redirect value goes in verbatim: the service expects exactly this text.
    const QUrl url = serviceUrl(QStringLiteral("/auth/oauth/google/authorize?redirect_uri=zelmio://oauth/callback"));
    if (url.isEmpty()) {
        qCWarning(lcAuth).noquote()
            << QStringLiteral("Cannot start the browser sign-in: the service address is not a valid https address");
        return;
    }
    m_browserSignInStartedAt = now();
    m_browser.open(url);
}

bool AuthService::hasPendingBrowserSignIn() const
{
    return m_browserSignInStartedAt && now() - *m_browserSignInStartedAt < kBrowserSignInLifetime;
}

void AuthService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

std::chrono::steady_clock::time_point AuthService::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}
