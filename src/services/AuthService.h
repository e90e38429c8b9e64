#pragma once

#include "models/ServiceReplies.h"
#include "services/AuthResult.h"
#include "services/HttpClient.h"
#include "services/SessionTokenStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class AppConfig;
class SecretStore;
class UrlOpener;
struct HttpReply;

// The sign-in service and keeper of the local identity: signs in with an e-mail address and a
// password, registers and verifies accounts, starts the browser sign-in, and keeps the session
// token (in the keyring), the e-mail address of the last password sign-in ("user.email") and the
// device identifier ("device.id", both in the support folder).
//
// The network operations throw TransportError when no reply came back (or no request could be
// sent to the configured address) and report every refusal of the service in AuthResult.
class AuthService final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The message of a sign-in refused because the address is not verified yet.
    static constexpr QLatin1StringView kEmailNotVerified{"email_not_verified"};
    // How long a browser sign-in started here waits for its callback.
    static constexpr std::chrono::minutes kBrowserSignInLifetime{10};

    AuthService(HttpClient &http, const AppConfig &config, SecretStore &keyring, UrlOpener &browser);

    // Reads the session token from the keyring; run once at launch, before the token is asked
    // for. Until it has finished, getToken() gives nothing.
    QCoro::Task<void> loadToken();

    // The session token held in memory, trimmed; nothing when signed out.
    std::optional<QString> getToken() const;
    // Replaces the session token (written through to the keyring) and ends a pending browser
    // sign-in.
    void saveToken(const QString &token);
    // Forgets the session: token (keyring item and an old token file), "user.email" and the
    // cached account record. The device identifier stays.
    void logout();

    void saveEmail(const QString &email);
    std::optional<QString> getSavedEmail() const;
    // "macos-" + a lower-case UUID, created on first use and kept in "device.id" for good.
    QString getDeviceId() const;

    QCoro::Task<AuthResult> login(QString email, QString password);
    QCoro::Task<AuthResult> registerAccount(QString email, QString password);
    QCoro::Task<AuthResult> verifyEmail(QString email, QString code);
    // True when the service answered 200.
    QCoro::Task<bool> resendVerificationCode(QString email);

    // Opens the browser sign-in page in the default browser and returns at once; the token
    // comes back through the "zelmio" callback address.
    void startGoogleOAuth();
    // A browser sign-in started by this running copy less than kBrowserSignInLifetime ago and
    // not yet ended by a stored token or a sign-out: only then is a callback acted on.
    bool hasPendingBrowserSignIn() const;

    // Test seams: a wait until the keyring holds the latest change, and the clock that dates
    // a browser sign-in (nullptr = the steady clock).
    QCoro::Task<void> waitForTokenWrites();
    void setClock(Clock clock);
    // The time-outs of the four sign-in requests (a minute unless a test shortens them).
    void setRequestTimeouts(HttpClient::Timeouts timeouts) { m_requestTimeouts = timeouts; }
    HttpClient::Timeouts requestTimeouts() const { return m_requestTimeouts; }

private:
    QCoro::Task<HttpReply> post(QString path, QByteArray contentType, QByteArray body);
    QUrl serviceUrl(const QString &pathAndQuery) const;
    std::chrono::steady_clock::time_point now() const;

    HttpClient &m_http;
    const AppConfig &m_config;
    UrlOpener &m_browser;
    SessionTokenStore m_tokenStore;
    std::optional<std::chrono::steady_clock::time_point> m_browserSignInStartedAt;
    Clock m_clock;
    HttpClient::Timeouts m_requestTimeouts = HttpClient::kOneMinute;
};
