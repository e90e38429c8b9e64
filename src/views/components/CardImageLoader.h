#pragma once

#include "models/Bounds.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include <optional>

class AppConfig;
class HttpClient;
class QUrl;

// Resolves an image item's display data to a picture for the history cards, off the main
// thread, and keeps the results. The order, first success winning:
//   1. a file inside the support folder;
//   2. Base64 text or a data URL (see DisplayImageData::isBase64Candidate);
//   3. a web address beginning "http", fetched as it is;
//   4. a path beginning "/" on the service: the API base URL followed by the path;
//   5. any other text naming a file inside the support folder.
// Both fetches are plain GET requests without the session token or any header of ours. A local
// path (inside the support folder, or any existing file) is never sent to the service, and
// files outside the support folder are never read.
//
// Every decode runs on a small private thread pool, straight at the size the card draws, so a
// huge image costs neither the main thread nor unbounded memory (ImageDecoder's bounds). Results
// are cached by key (see keyFor) within a byte budget; a source that yields no image is remembered and not tried
// again, and the card keeps its placeholder.
class CardImageLoader final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultCacheBytes = 24LL * 1024 * 1024; // ~170 of the widest card pictures
    static constexpr qint64 kMaxDownloadBytes = Bounds::kMaxOriginalBytes;
    // Largest picture a card decode produces, whatever the bound asked for.
    static constexpr int kMaxDecodedSide = 4096;

    // Remote pictures are fetched through `http`; a relative address is the service's, as `config` names it.
    CardImageLoader(HttpClient &http, const AppConfig &config, QObject *parent = nullptr);
    ~CardImageLoader() override;

    // The cache key of `source`: a short text itself, else the digest of the whole text. The
    // display data of an image can be megabytes of Base64 and the list asks on every paint, so
    // the digest of a text already seen is found again by its shared buffer, not recomputed.
    static QString keyFor(const QString &source);

    // The picture for `source` when it is resolved; otherwise starts resolving it (once) with
    // `bound` as the largest size needed and returns null. imageReady(key) follows a success, on a
    // later turn of the event loop: never within this call, which a paint makes.
    const QImage *image(const QString &source, const QSize &bound);

    // The resolved picture for a key, if it is cached.
    const QImage *cached(const QString &key) const { return m_cache.object(key); }
    bool hasFailed(const QString &key) const { return m_failed.contains(key); }
    bool isPending(const QString &key) const { return m_pending.contains(key); }

    void setCacheBytes(qint64 bytes);
    // Lets sources that yielded nothing be tried again (a service that was unreachable may
    // answer now); resolved pictures stay cached.
    void forgetFailures() { m_failed.clear(); }
    // Drops every resolved picture and every remembered failure (at sign-out: the next account's
    // cards must not show this one's images). Decodes still running are dropped when they end.
    void clear();

Q_SIGNALS:
    void imageReady(const QString &key);
    void imageFailed(const QString &key);

private:
    QCoro::Task<> load(QString key, QString source, QSize bound);
    QCoro::Task<QImage> resolve(QString source, QSize bound);
    QCoro::Task<QImage> decodeFileOnPool(QString path, QSize bound);
    QCoro::Task<QImage> decodeBase64OnPool(QString text, QSize bound);
    QCoro::Task<QImage> fetchAndDecode(QUrl url, QSize bound);

    HttpClient &m_http;
    const AppConfig &m_config;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QThreadPool m_pool;
    quint64 m_generation = 0; // moves on each clear()
};
