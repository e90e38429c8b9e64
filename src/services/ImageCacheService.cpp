#include "services/ImageCacheService.h"

#include "app/Log.h"
#include "services/LocalFile.h"
#include "services/SupportFolder.h"

#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr char16_t kTag[] = u"ImageCache";

// Every "," splits; empty pieces are dropped and the last piece is kept, so a data-URL prefix
// ("data:image/png;base64,") falls away.
QString withoutPrefix(const QString &text)
{
    if (!text.contains(QLatin1Char(',')))
        return text;
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QString trimmedOfBlanksAndTabs(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> saveInto(const QString &directory, const QString &id, const QString &base64Data)
{
    const auto fileName = ImageCacheService::fileNameFor(id);
    if (!fileName) {
        zlog(kTag, QStringLiteral("Failed to save: the item id cannot name a file"));
        return std::nullopt;
    }
    const auto bytes = ImageCacheService::decodeBase64(base64Data);
    if (!bytes) {
        zlog(kTag, QStringLiteral("Invalid base64 data for: ") + id);
        return std::nullopt;
    }
    const QString path = directory + QLatin1Char('/') + *fileName;
    if (!LocalFile::writeAtomically(path, *bytes)) {
        zlog(kTag, QStringLiteral("Failed to save: cannot write ") + path);
        return std::nullopt;
    }
    zlog(kTag, QStringLiteral("Saved: ") + id + QStringLiteral(" to ") + path);
    return path;
}

} // namespace

ImageCacheService &ImageCacheService::shared()
{
    static ImageCacheService *service = new ImageCacheService(SupportFolder::file(QStringLiteral("ImageCache")));
    return *service;
}

ImageCacheService::ImageCacheService(const QString &cacheDirectory)
    : m_cacheDirectory(cacheDirectory)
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
    return QStringLiteral("orig_") + QString::fromLatin1(safe) + QStringLiteral(".png");
}

std::optional<QByteArray> ImageCacheService::decodeBase64(const QString &base64Data)
{
    QString text = withoutPrefix(base64Data);
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    text = trimmedOfBlanksAndTabs(text);
    // Standard alphabet, padded to whole groups of four; anything else is invalid.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty result would be cached as an image that can never be shown, and never fetched again.
    if (!result || result.decoded.isEmpty())
        return std::nullopt;
    return result.decoded;
}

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
    if (path && QFileInfo(*path).isFile()) {
        zlog(kTag, QStringLiteral("Cache hit: ") + id);
        return path;
    }
    zlog(kTag, QStringLiteral("Cache miss: ") + id);
    return std::nullopt;
}

std::optional<QString> ImageCacheService::saveOriginalImage(const QString &id, const QString &base64Data) const
{
    return saveInto(m_cacheDirectory, id, base64Data);
}

QFuture<std::optional<QString>> ImageCacheService::saveOriginalImageInBackground(const QString &id,
                                                                                const QString &base64Data) const
{
    return QtConcurrent::run(saveInto, m_cacheDirectory, id, base64Data);
}
