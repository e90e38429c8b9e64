#include "services/HttpClient.h"

#include "services/AppConfig.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <QCoroNetworkReply>

#include <memory>

TransportError::TransportError(QNetworkReply::NetworkError code, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

HttpClient &HttpClient::shared()
{
    static HttpClient client;
    return client;
}

QNetworkAccessManager &HttpClient::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(QCoreApplication::instance());
        // The manager's HTTP thread must stop while the application object still exists: an
        // event that thread delivers after it is gone takes the process down on the way out.
        qAddPostRoutine(&HttpClient::releaseNetwork);
    }
    return *m_network;
}

void HttpClient::releaseNetwork()
{
    QNetworkAccessManager *network = shared().m_network;
    if (!network)
        return;
    // What is still under way ends now as a failure, so whatever awaits it finishes too rather
    // than wait for good on a reply that is about to be deleted.
    const QList<QNetworkReply *> pending = network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : pending)
        reply->abort();
    delete network; // joins the HTTP thread
}

QNetworkRequest HttpClient::jsonRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    return request;
}

bool HttpClient::isUsableToken(const QString &token)
{
    if (token.isEmpty())
        return false;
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

QCoro::Task<HttpReply> HttpClient::send(QNetworkRequest request, QByteArray method, QByteArray body)
{
    // The reply is owned here and deleted once the caller has read it (the next resume).
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        body.isNull() && method != "POST" && method != "PATCH" && method != "PUT"
            ? network().sendCustomRequest(request, method)
            : network().sendCustomRequest(request, method, body),
        [](QNetworkReply *r) { r->deleteLater(); });

    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError(reply->error(), reply->errorString());
    co_return HttpReply{status.toInt(), reply->readAll(), reply->rawHeaderPairs()};
}
