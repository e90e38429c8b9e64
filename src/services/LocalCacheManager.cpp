/*
 * Saves the cached first page as one file in the support folder and reads it back, with the file
 * format and recovery left to EntryListFile and the write to LocalFile. Every failure is only
 * logged: a failed save returns early, and a load returns an empty list when the file is missing
 * or yields no entries.
 */
#include "services/LocalCacheManager.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "services/EntryListFile.h"
#include "services/SupportFolder.h"


namespace {

constexpr char16_t kTag[] = u"LocalCache";

} // namespace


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
    // An unreadable file is moved aside, and whatever entries of it decode are kept.
    const EntryListFile::Loaded loaded = EntryListFile::load(filePath());
    if (loaded.missing) {
        zlog(kTag, QStringLiteral("Cache file does not exist"));
        return {};
    }
    // A partly damaged file that still yields entries counts as loaded; only a failure that yields
    // none reads as empty.
    if (loaded.failure && loaded.entries.isEmpty()) {
        zlog(kTag, QLatin1String("Failed to load cache: ") + *loaded.failure);
        return {};
    }
    zlog(kTag, QLatin1String("Loaded ") + QString::number(loaded.entries.size()) + QLatin1String(" items from cache"));
    return loaded.entries;
}
