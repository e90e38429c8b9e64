#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// A reply that came back from an HTTP server, whatever its status.
struct HttpReply
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// No HTTP reply at all: refused connection, time-out, TLS failure, cancelled request.
class TransportError : public std::runtime_error
{
public:
    TransportError(QNetworkReply::NetworkError code, const QString &description);

    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    QNetworkReply::NetworkError m_code;
};

// The shared HTTP transport of the REST client, the sign-in service and the update check: one
// QNetworkAccessManager on the main thread, every request with a time-out, replies classified by
// their status first (Qt also flags 4xx/5xx as errors; only a reply without a status is a
// transport failure).
class HttpClient final
{
public:
    static HttpClient &shared();

    // The per-request time-out (60 s unless a test shortens it).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // A request for `url` with the time-out and "Accept: application/json". Redirects are
    // followed only within the same origin.
    QNetworkRequest jsonRequest(const QUrl &url) const;

    // Adds "Authorization: Bearer <token>" when the token is usable and the address may carry
    // it (https, or a loopback host); otherwise the request goes out without it.
    static void authorize(QNetworkRequest &request, const std::optional<QString> &token);
    static bool isUsableToken(const QString &token);
    static bool mayCarryToken(const QUrl &url);

    // Sends once and waits. Throws TransportError when no HTTP status came back.
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray method, QByteArray body = {});

    QNetworkAccessManager &network();

private:
    HttpClient() = default;
    static void releaseNetwork();

    QPointer<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout{60000};
};
