#include "views/components/CardImageLoader.h"

#include "core/AppConfig.h"
#include "core/Log.h"
#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "services/HttpClient.h"
#include "services/SupportFolder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Display texts up to this length are their own key; longer ones (Base64 images) are named by
// their digest.
constexpr qsizetype kShortKey = 112;
// The digests of long texts are kept by the texts' shared buffers, so a list painting the same
// rows again hashes nothing; the buffers stay alive while kept, so an address is never reused
// for another text. Bounded by the characters kept, least recently used dropped first.
constexpr qsizetype kKeyMemoChars = 32 * 1024 * 1024;

struct KeyMemo
{
    QString source;
    QString key;
};

QCache<const QChar *, KeyMemo> &keyMemo()
{
    static QCache<const QChar *, KeyMemo> memo(kKeyMemoChars / 1024);
    return memo;
}

QSize cardBound(const QSize &bound)
{
    const QSize limit(CardImageLoader::kMaxDecodedSide, CardImageLoader::kMaxDecodedSide);
    return bound.isValid() && !bound.isEmpty() ? bound.boundedTo(limit) : limit;
}

qint64 costOf(const QImage &image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

} // namespace

CardImageLoader::CardImageLoader(HttpClient &http, const AppConfig &config, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_config(config)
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
    if (source.size() <= kShortKey)
        return source;
    auto &memo = keyMemo();
    if (const KeyMemo *known = memo.object(source.constData());
        known && known->source.constData() == source.constData() && known->source.size() == source.size())
        return known->key;
    QString key = u"sha256:"_s + QString::fromLatin1(DisplayImageData::digest(source).toHex());
    memo.insert(source.constData(), new KeyMemo{source, key}, std::max<qsizetype>(1, source.size() / 1024));
    return key;
}

void CardImageLoader::clear()
{
    m_cache.clear();
    m_failed.clear();
    m_pending.clear();
    keyMemo().clear();
    ++m_generation;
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
    const quint64 generation = m_generation;
    QImage image;
    try {
        image = co_await resolve(source, bound);
    } catch (const std::exception &error) {
        qCWarning(lcCardImage).noquote() << u"Resolving an image failed: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcCardImage).noquote() << u"Resolving an image failed"_s;
    }
    if (!self || generation != m_generation)
        co_return; // gone, or cleared meanwhile: the picture is not kept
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
    const QString folder = SupportFolder::path();
    bound = cardBound(bound);
    if (source.startsWith(u'/')) {
        if (const auto file = DisplayImageData::fileInside(source, folder)) {
            QImage image = co_await decodeFileOnPool(*file, bound);
            if (!image.isNull() || !self)
                co_return image;
        }
    }
    if (DisplayImageData::isBase64Candidate(source)) {
        QImage image = co_await decodeBase64OnPool(source, bound);
        if (!image.isNull() || !self)
            co_return image;
    }
    if (const auto url = DisplayImageData::remoteUrl(source, m_config.apiBaseUrl(), folder)) {
        QImage image = co_await fetchAndDecode(*url, bound);
        if (!image.isNull() || !self)
            co_return image;
    }
    if (!source.startsWith(u'/')) {
        if (const auto file = DisplayImageData::fileInside(source, folder))
            co_return co_await decodeFileOnPool(*file, bound);
    }
    co_return QImage();
}

QCoro::Task<QImage> CardImageLoader::decodeFileOnPool(QString path, QSize bound)
{
    co_return co_await ImageDecoder::decodeFileLater(this, path, bound, &m_pool);
}

QCoro::Task<QImage> CardImageLoader::decodeBase64OnPool(QString text, QSize bound)
{
    // A named future, not a temporary inside the co_await: GCC destroys a temporary holding a
    // capture there twice.
    QFuture<QImage> decoding =
        ImageDecoder::deliverLater(this, [text, bound] { return ImageDecoder::decodeBase64Text(text, bound); }, &m_pool);
    co_return co_await decoding;
}

QCoro::Task<QImage> CardImageLoader::fetchAndDecode(QUrl url, QSize bound)
{
    QPointer<CardImageLoader> self(this);
    // A plain request: no session token, no Accept or other header of ours.
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(m_http.downloadTimeout().count()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_http.network().get(request), [](QNetworkReply *r) { r->deleteLater(); });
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
    co_return co_await ImageDecoder::decodeLater(this, bytes, bound, &m_pool);
}
