#include "views/components/CardImageLoader.h"

#include "app/Log.h"
#include "services/AppConfig.h"
#include "services/HttpClient.h"
#include "views/components/CardImageDecoder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kKeySample = 48;

qint64 costOf(const QImage &image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

QImage decodeBase64Text(const QString &text, const QSize &bound)
{
    const auto bytes = CardImageDecoder::base64Payload(text);
    return bytes ? CardImageDecoder::decodeBytes(*bytes, bound) : QImage();
}

} // namespace

CardImageLoader::CardImageLoader(QObject *parent)
    : QObject(parent)
{
    // Two decodes at a time: enough to keep up with scrolling, and it bounds the memory that
    // decoding large images takes at once.
    m_pool.setMaxThreadCount(2);
    m_cache.setMaxCost(kDefaultCacheBytes / 1024);
}

CardImageLoader::~CardImageLoader()
{
    m_pool.waitForDone();
}

QString CardImageLoader::keyFor(const QString &source)
{
    if (source.size() <= 2 * kKeySample + 16)
        return source;
    return QString::number(source.size()) + u':' + source.first(kKeySample) + u"…"_s
        + source.last(kKeySample);
}

const QImage *CardImageLoader::image(const QString &source, const QSize &bound)
{
    const QString key = keyFor(source);
    if (const QImage *image = m_cache.object(key))
        return image;
    if (!m_pending.contains(key) && !m_failed.contains(key)) {
        m_pending.insert(key);
        load(key, source, bound);
    }
    return nullptr;
}

void CardImageLoader::setCacheBytes(qint64 bytes)
{
    m_cache.setMaxCost(std::max<qint64>(1, bytes / 1024));
}

QCoro::Task<> CardImageLoader::load(QString key, QString source, QSize bound)
{
    QPointer<CardImageLoader> self(this);
    QImage image;
    try {
        image = co_await resolve(source, bound);
    } catch (const std::exception &error) {
        qCWarning(lcCardImage).noquote() << u"Resolving an image failed: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcCardImage).noquote() << u"Resolving an image failed"_s;
    }
    if (!self)
        co_return;
    m_pending.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
        Q_EMIT imageFailed(key);
        co_return;
    }
    const qint64 cost = costOf(image);
    m_cache.insert(key, new QImage(std::move(image)), cost);
    if (m_cache.contains(key))
        Q_EMIT imageReady(key);
}

QCoro::Task<QImage> CardImageLoader::resolve(QString source, QSize bound)
{
    QPointer<CardImageLoader> self(this);
    if (source.startsWith(u'/')) {
        if (const auto file = CardImageDecoder::readableLocalFile(source)) {
            QImage image = co_await decodeFileOnPool(*file, bound);
            if (!image.isNull() || !self)
                co_return image;
        }
    }
    if (CardImageDecoder::isBase64Candidate(source)) {
        QImage image = co_await decodeBase64OnPool(source, bound);
        if (!image.isNull() || !self)
            co_return image;
    }
    if (source.startsWith(u"http"_s)) {
        const QUrl url(source, QUrl::StrictMode);
        if (url.isValid()) {
            QImage image = co_await fetchAndDecode(url, bound);
            if (!image.isNull() || !self)
                co_return image;
        }
    } else if (source.startsWith(u'/') && !CardImageDecoder::isLocalPath(source)) {
        const QString base = AppConfig::shared().apiBaseUrl();
        const QUrl url(base + source, QUrl::StrictMode);
        if (!base.isEmpty() && url.isValid()) {
            QImage image = co_await fetchAndDecode(url, bound);
            if (!image.isNull() || !self)
                co_return image;
        }
    }
    if (!source.startsWith(u'/')) {
        if (const auto file = CardImageDecoder::readableLocalFile(source))
            co_return co_await decodeFileOnPool(*file, bound);
    }
    co_return QImage();
}

QCoro::Task<QImage> CardImageLoader::decodeFileOnPool(QString path, QSize bound)
{
    co_return co_await QtConcurrent::run(&m_pool, &CardImageDecoder::decodeFile, path, bound);
}

QCoro::Task<QImage> CardImageLoader::decodeBase64OnPool(QString text, QSize bound)
{
    co_return co_await QtConcurrent::run(&m_pool, &decodeBase64Text, text, bound);
}

QCoro::Task<QImage> CardImageLoader::fetchAndDecode(QUrl url, QSize bound)
{
    QPointer<CardImageLoader> self(this);
    // A plain request: no session token, no Accept or other header of ours.
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(HttpClient::shared().downloadTimeout().count()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        HttpClient::shared().network().get(request), [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64) {
        if (received > kMaxDownloadBytes)
            raw->abort();
    });
    co_await raw;
    if (!self)
        co_return QImage();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (raw->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return QImage(); // a failed read is dropped without a message
    const QByteArray bytes = raw->readAll();
    co_return co_await QtConcurrent::run(&m_pool, &CardImageDecoder::decodeBytes, bytes, bound);
}
