#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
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
// QNetworkAccessManager on the main thread, every request with two time-outs and a bound on the
// reply's size, replies classified by their status first (Qt also flags 4xx/5xx as errors; only
// a reply without a status is a transport failure).
class HttpClient final
{
public:
    // A reply larger than this ends as a transport failure (lists, items and the other replies).
    static constexpr qint64 kMaxReplyBytes = 8LL * 1024 * 1024;

    struct Timeouts
    {
        std::chrono::milliseconds idle{10000};  // no byte moved for this long
        std::chrono::milliseconds total{30000}; // the whole exchange, however the bytes come
    };
    // The sign-in requests and the update check wait a minute for their answer, as a service
    // that is slow to check a password or to start up may take that long.
    static constexpr Timeouts kOneMinute{std::chrono::seconds(60), std::chrono::seconds(60)};

    HttpClient();
    // Ends what is still under way and stops the manager's HTTP thread.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The time-outs of send() (10 s idle, 30 s in all unless a test shortens them).
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }
    Timeouts timeouts() const { return m_timeouts; }

    // The idle time-out of the transfers that bound themselves instead (the installer package,
    // the card pictures): 60 s unless a test shortens it.
    void setDownloadTimeout(std::chrono::milliseconds timeout) { m_downloadTimeout = timeout; }
    std::chrono::milliseconds downloadTimeout() const { return m_downloadTimeout; }

    // A request for `url` with "Accept: application/json". Redirects are followed only within
    // the same origin.
    QNetworkRequest jsonRequest(const QUrl &url) const;

    // Adds "Authorization: Bearer <token>" when the token is usable and the address may carry
    // it (https, or a loopback host); otherwise the request goes out without it.
    static void authorize(QNetworkRequest &request, const std::optional<QString> &token);
    static bool isUsableToken(const QString &token);
    static bool mayCarryToken(const QUrl &url);

    // Sends once and waits, at most the time-outs. Throws TransportError when no HTTP status
    // came back, when a time-out ended the exchange, or when the reply announced or sent more
    // than `maxBytes`. A POST is never sent a second time: when its connection breaks before
    // the answer, it fails rather than let Qt send it again.
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray method, QByteArray body = {},
                                qint64 maxBytes = kMaxReplyBytes);
    // The same within `timeouts` instead of send()'s.
    QCoro::Task<HttpReply> sendWithin(Timeouts timeouts, QNetworkRequest request, QByteArray method,
                                      QByteArray body = {}, qint64 maxBytes = kMaxReplyBytes);

    QNetworkAccessManager &network();

    // Every exchange still under way ends now as a transport failure, so whatever awaits it
    // finishes too rather than wait for good on a reply that is about to be deleted.
    void abortPending();

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    Timeouts m_timeouts;
    std::chrono::milliseconds m_downloadTimeout{60000};
};
