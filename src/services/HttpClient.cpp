/*
 * Sends HTTP requests through a network manager that is made on first use, and awaits their
 * replies as coroutines. sendWithin uses Qt's idle time-out, a whole-exchange timer and a size
 * bound, and records in a shared value why it aborted a reply. It turns that reason, or a missing
 * status, into a TransportError; otherwise it returns the status, body and headers. A POST body
 * goes through a one-shot device so that a broken connection does not lead to a resend. A bearer
 * token is attached only when it is printable ASCII and the URL passes AppConfig's check.
 */
#include "services/HttpClient.h"

#include "core/AppConfig.h"
#include "services/OneShotBody.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

TransportError::TransportError(QNetworkReply::NetworkError code, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}


HttpClient::HttpClient() = default;

HttpClient::~HttpClient()
{
    // Replies are aborted before the manager is destroyed.
    abortPending();
    m_network.reset(); // joins the HTTP thread
}

QNetworkAccessManager &HttpClient::network()
{
    // Made on first use, on the main thread: a client that never sends starts no HTTP thread.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

void HttpClient::abortPending()
{
    if (!m_network)
        return;
    const QList<QNetworkReply *> pending = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : pending)
        reply->abort();
}

QNetworkRequest HttpClient::jsonRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // Redirects are followed only to the same origin, so a redirect cannot carry the request, or
    // its token, elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    return request;
}

bool HttpClient::isUsableToken(const QString &token)
{
    if (token.isEmpty())
        return false;
    // Only '!' to '~' pass, so "abc def" gives no header and toLatin1 below never loses a
    // character.
    return std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

bool HttpClient::mayCarryToken(const QUrl &url)
{
    return AppConfig::isAllowedServiceUrl(url, false);
}

void HttpClient::authorize(QNetworkRequest &request, const std::optional<QString> &token)
{
    if (!token || !isUsableToken(*token) || !mayCarryToken(request.url()))
        return;
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toLatin1());
}

namespace {

// A POST is sent once: Qt's own resend after a broken connection could store it twice.
QNetworkReply *sendOnce(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &method,
                        const QByteArray &body, OneShotBody **onceBody)
{
    if (method == "POST") {
        auto *device = new OneShotBody(body);
        QNetworkReply *reply = network.sendCustomRequest(request, method, device);
        // The device is parented to the reply and is deleted with it.
        device->setParent(reply);
        *onceBody = device;
        return reply;
    }
    // A body-less request other than PATCH or PUT is sent without a body; PATCH and PUT always use
    // the body overload, even with an empty body.
    if (body.isNull() && method != "PATCH" && method != "PUT")
        return network.sendCustomRequest(request, method);
    return network.sendCustomRequest(request, method, body);
}

} // namespace

QCoro::Task<HttpReply> HttpClient::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                        qint64 maxBytes)
{
    return sendWithin(m_timeouts, std::move(request), std::move(method), std::move(body), maxBytes);
}

QCoro::Task<HttpReply> HttpClient::sendWithin(Timeouts timeouts, QNetworkRequest request, QByteArray method,
                                              QByteArray body, qint64 maxBytes)
{
    // Qt aborts the reply itself when no data moves for this long.
    request.setTransferTimeout(int(timeouts.idle.count()));
    OneShotBody *onceBody = nullptr;
    // The reply is owned here and deleted once the caller has read it (the next resume).
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        sendOnce(network(), request, method, body, &onceBody), [](QNetworkReply *r) {
            // Disconnected first, so no lambda below runs on a reply that is about to be deleted.
            r->disconnect();
            r->deleteLater();
        });
    QNetworkReply *const raw = reply.get();

    // Why the exchange was cut short, if it was. Qt's own transfer time-out covers the idle
    // case; the whole-exchange time-out and the size bound abort the reply from here.
    enum class CutShort { No, Slow, TooLarge, NotResent };
    // Shared by the lambdas; the first reason wins, and later calls or a finished reply change
    // nothing.
    auto cut = std::make_shared<CutShort>(CutShort::No);
    const auto cutOff = [raw, cut](CutShort why) {
        if (*cut != CutShort::No || raw->isFinished())
            return;
        *cut = why;
        raw->abort();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [cutOff] { cutOff(CutShort::Slow); });
    deadline.start(timeouts.total);
    // A declared Content-Length over the bound aborts before any body arrives: with maxBytes 1000,
    // a length of 5000 gives TooLarge.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, cutOff] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            cutOff(CutShort::TooLarge);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, maxBytes, cutOff] {
        // Checks the buffered, unread bytes, which catches a reply without Content-Length once it
        // grows past the bound.
        if (raw->bytesAvailable() > maxBytes)
            cutOff(CutShort::TooLarge);
    });
    if (onceBody) {
        // Asked from inside Qt's HTTP machinery (which waits for the answer): ended a turn later.
        QObject::connect(onceBody, &OneShotBody::resendRefused, raw, [cutOff] { cutOff(CutShort::NotResent); },
                         Qt::QueuedConnection);
    }

    if (!raw->isFinished())
        co_await raw;

    // Own reasons are checked first: an abort from here also shows as OperationCanceledError,
    // which would otherwise read as a time-out.
    if (*cut == CutShort::NotResent)
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QStringLiteral("The connection closed before the service answered."));
    if (*cut == CutShort::TooLarge)
        throw TransportError(QNetworkReply::UnknownContentError,
                             QStringLiteral("The reply was larger than %1 bytes.").arg(maxBytes));
    // A cancel not caused here comes from Qt's idle transfer time-out.
    if (*cut == CutShort::Slow || raw->error() == QNetworkReply::OperationCanceledError)
        throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, so Qt's own error is passed on.
    if (!status.isValid())
        throw TransportError(raw->error(), raw->errorString());
    // Error statuses are returned, not thrown; the caller judges them.
    co_return HttpReply{status.toInt(), raw->readAll(), raw->rawHeaderPairs()};
}
