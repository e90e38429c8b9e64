/*
 * Keeps full-size images as files in one cache folder and guards every write against a concurrent
 * emptying. saveInto checks the id and decodes the Base64 text without holding the lock. It then
 * takes the shared Writes mutex and writes only if the generation it was handed still matches, so
 * a save that races removeAllOriginals either finishes before the folder is emptied or drops its
 * file. Callers read the generation on their own thread when a save starts and pass it to the
 * worker along with a shared pointer to Writes, which keeps the mutex alive even if the service
 * goes first. readCachedOriginal deletes a file that is too large or does not decode, so the item
 * is fetched again.
 */
#include "services/ImageCacheService.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "services/SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

// Writing a file and emptying the folder exclude each other, and each emptying starts a new
// generation: a save that began in an earlier one has nothing left to add to.
struct ImageCacheService::Writes
{
    // Held for the whole of one file write and for the whole of one emptying, so the two never
    // interleave.
    std::mutex mutex;
    // Raised by each removeAllOriginals; a save compares it with the value read when that save
    // started.
    quint64 generation = 0;
};

namespace {

constexpr char16_t kTag[] = u"ImageCache";

// Checks the id and decodes before locking, so slow Base64 work never blocks other saves or an
// emptying; only the generation check and the write happen under the lock.
std::optional<QString> saveInto(const std::shared_ptr<ImageCacheService::Writes> &writes, quint64 generation,
                                const QString &directory, const QString &id, const QString &base64Data)
{
    const auto fileName = ImageCacheService::fileNameFor(id);
    if (!fileName) {
        zlog(kTag, QStringLiteral("Failed to save: the item id cannot name a file"));
        return std::nullopt;
    }
    const auto bytes = ImageCacheService::decodeBase64(base64Data);
    if (!bytes) {
        zlog(kTag, QStringLiteral("Invalid base64 data for: ") + Log::escaped(id));
        return std::nullopt;
    }
    const QString path = directory + QLatin1Char('/') + *fileName;
    const std::lock_guard lock(writes->mutex);
    // Example: a save starts at generation 3, the user signs out and removeAllOriginals raises it
    // to 4; this check then sees 4 against 3 and writes nothing.
    if (writes->generation != generation) {
        qCInfo(lcImageCache).noquote() << QStringLiteral("Dropped: ") + Log::escaped(id) + QStringLiteral(" (the cache was emptied meanwhile)");
        return std::nullopt;
    }
    QString error;
    // On a failed write the caller gets nullopt and so never records a path for this item.
    if (!LocalFile::writeAtomically(path, *bytes, &error)) {
        zlog(kTag, QStringLiteral("Failed to save: ") + error);
        return std::nullopt;
    }
    zlog(kTag, QStringLiteral("Saved: ") + Log::escaped(id) + QStringLiteral(" to ") + path);
    return path;
}

} // namespace


ImageCacheService::ImageCacheService(const QString &cacheDirectory)
    : m_cacheDirectory(cacheDirectory)
    , m_writes(std::make_shared<Writes>())
{
    SupportFolder::ensurePrivateFolder(m_cacheDirectory);
    zlog(kTag, QStringLiteral("Cache directory: ") + m_cacheDirectory);
}

std::optional<QString> ImageCacheService::fileNameFor(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    // Unreserved URL characters are exactly [A-Za-z0-9._~-]; "~" is encoded too.
    const QByteArray safe = QUrl::toPercentEncoding(id, QByteArray(), QByteArrayLiteral("~"));
    // Example: the id "a/b c" becomes "orig_a%2Fb%20c.png"; the slash is encoded, so no id can
    // name a file outside the folder.
    return QStringLiteral("orig_") + QString::fromLatin1(safe) + QStringLiteral(".png");
}

std::optional<QByteArray> ImageCacheService::decodeBase64(const QString &base64Data)
{
    // An empty result is refused too: it would be cached as an image that can never be shown,
    // and never fetched again.
    return DisplayImageData::base64Payload(base64Data);
}

// A nullopt from fileNameFor is passed on, so no path is ever built for the ids "." or "..".
std::optional<QString> ImageCacheService::pathFor(const QString &id) const
{
    const auto fileName = fileNameFor(id);
    if (!fileName)
        return std::nullopt;
    return m_cacheDirectory + QLatin1Char('/') + *fileName;
}

std::optional<QString> ImageCacheService::getCachedOriginalImagePath(const QString &id) const
{
    const auto path = pathFor(id);
    // A hit needs a regular file, so a directory of the same name counts as a miss.
    if (path && QFileInfo(*path).isFile()) {
        zlog(kTag, QStringLiteral("Cache hit: ") + Log::escaped(id));
        return path;
    }
    zlog(kTag, QStringLiteral("Cache miss: ") + Log::escaped(id));
    return std::nullopt;
}

std::optional<QString> ImageCacheService::saveOriginalImage(const QString &id, const QString &base64Data) const
{
    // The generation is read now, before any writing, so an emptying that happens between this
    // call and the write is noticed.
    return saveInto(m_writes, currentGeneration(), m_cacheDirectory, id, base64Data);
}

QFuture<std::optional<QString>> ImageCacheService::saveOriginalImageInBackground(const QString &id,
                                                                                const QString &base64Data) const
{
    // The generation is read here on the caller's thread, not inside the worker: a worker that
    // starts late could otherwise read the already raised value and write into the emptied cache.
    // The shared pointer keeps the mutex alive while the worker runs.
    return QtConcurrent::run(saveInto, m_writes, currentGeneration(), m_cacheDirectory, id, base64Data);
}

quint64 ImageCacheService::currentGeneration() const
{
    // Locked so this read never races with removeAllOriginals raising the counter.
    const std::lock_guard lock(m_writes->mutex);
    return m_writes->generation;
}

ImageCacheService::CachedOriginal ImageCacheService::readCachedOriginal(const QString &path)
{
    // Deleting before reporting makes the next lookup a miss, so the item is fetched again; a file
    // that merely cannot be read is only reported and stays.
    const auto discard = [&path](const QString &why) {
        QFile::remove(path);
        return CachedOriginal{std::nullopt, why + QStringLiteral("; deleted, to be fetched again")};
    };
    // The size is checked before reading so an oversized file is never loaded into memory; a
    // missing file reports size 0 and then fails at the read.
    if (QFileInfo(path).size() > kMaxOriginalBytes)
        return discard(QStringLiteral("the file is larger than %1 bytes").arg(kMaxOriginalBytes));
    QString readError;
    const std::optional<QByteArray> bytes = LocalFile::read(path, &readError);
    if (!bytes)
        return {std::nullopt, readError};
    // Decoded small: what matters is that the whole picture decodes, not its pixels.
    if (ImageDecoder::decode(*bytes, QSize(64, 64)).isNull())
        return discard(QStringLiteral("the file is no picture that decodes"));
    // On success the error is left empty.
    return {QString::fromLatin1(bytes->toBase64()), {}};
}

void ImageCacheService::removeAllOriginals()
{
    // The generation is raised under the same lock a save holds while writing, so no save can
    // write after the files are listed; a file written just before is caught by this sweep.
    const std::lock_guard lock(m_writes->mutex);
    ++m_writes->generation;
    QDir folder(m_cacheDirectory);
    // Only the orig_* files are matched, hidden and system ones included; anything else in the
    // folder stays.
    const QStringList files = folder.entryList({QStringLiteral("orig_*")}, QDir::Files | QDir::Hidden | QDir::System);
    qsizetype removed = 0;
    for (const QString &file : files)
        removed += folder.remove(file) ? 1 : 0;
    qCInfo(lcImageCache).noquote() << QStringLiteral("Removed %1 of %2 cached images").arg(removed).arg(files.size());
}
