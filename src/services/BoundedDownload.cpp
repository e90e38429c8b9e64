#include "services/BoundedDownload.h"

#include "services/HttpClient.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <memory>

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->deleteLater();
    }
};

} // namespace

namespace BoundedDownload {

QCoro::Task<Outcome> fetch(QNetworkAccessManager &network, QNetworkRequest request, QIODevice *device, qint64 maxBytes, Progress progress)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network.get(request));
    QNetworkReply *const raw = reply.get();
    Outcome outcome;
    qint64 written = 0;

    // Stops the transfer. The abort runs on the next turn, not inside this reply's own signal,
    // so the wait below resumes from the event loop; whatever arrives until then is dropped.
    const auto cutOff = [raw, &outcome](bool tooLarge) {
        (tooLarge ? outcome.tooLarge : outcome.writeFailed) = true;
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto drain = [raw, device, maxBytes, &written, &outcome, cutOff] {
        if (outcome.tooLarge || outcome.writeFailed || !raw->isOpen())
            return;
        const QByteArray chunk = raw->readAll();
        if (written + chunk.size() > maxBytes)
            return cutOff(true);
        if (device->write(chunk) != chunk.size())
            return cutOff(false);
        written += chunk.size();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, &outcome, cutOff] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!outcome.tooLarge && length.isValid() && length.toLongLong() > maxBytes)
            cutOff(true);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [progress](qint64 received, qint64 total) {
        if (progress)
            progress(total > 0 ? qBound(0.0, double(received) / double(total), 1.0) : 0.0);
    });

    if (!raw->isFinished())
        co_await raw;
    drain();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    outcome.status = status.toInt();
    if (outcome.tooLarge || outcome.writeFailed)
        co_return outcome;
    if (!status.isValid() || (outcome.status == 200 && raw->error() != QNetworkReply::NoError))
        throw TransportError(raw->error(), raw->errorString());
    co_return outcome;
}

} // namespace BoundedDownload
