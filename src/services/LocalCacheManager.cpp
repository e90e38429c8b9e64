#include "services/LocalCacheManager.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "models/DecodingError.h"
#include "services/EntryListFile.h"
#include "services/SupportFolder.h"

#include <QFileInfo>

namespace {

constexpr char16_t kTag[] = u"LocalCache";

} // namespace

LocalCacheManager &LocalCacheManager::shared()
{
    static LocalCacheManager manager;
    return manager;
}

QString LocalCacheManager::filePath() const
{
    return SupportFolder::file(QStringLiteral("first_page_cache.json"));
}

void LocalCacheManager::saveItems(const QList<ClipboardEntry> &items)
{
    const QString path = filePath();
    QString error;
    if (!LocalFile::writeAtomically(path, EntryListFile::encode(items), &error)) {
        zlog(kTag, QLatin1String("Failed to save cache: ") + error);
        return;
    }
    zlog(kTag, QLatin1String("Saved ") + QString::number(items.size()) + QLatin1String(" items to cache: ") + path);
}

QList<ClipboardEntry> LocalCacheManager::loadItems() const
{
    const QString path = filePath();
    if (!QFileInfo::exists(path)) {
        zlog(kTag, QStringLiteral("Cache file does not exist"));
        return {};
    }
    QString readError;
    const auto bytes = LocalFile::read(path, &readError);
    if (!bytes) {
        zlog(kTag, QLatin1String("Failed to load cache: ") + readError);
        return {};
    }
    try {
        const QList<ClipboardEntry> items = EntryListFile::decode(*bytes);
        zlog(kTag, QLatin1String("Loaded ") + QString::number(items.size()) + QLatin1String(" items from cache"));
        return items;
    } catch (const DecodingError &error) {
        zlog(kTag, QLatin1String("Failed to load cache: ") + error.message());
        return {};
    }
}
