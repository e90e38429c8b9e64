#pragma once

#include "models/ClipboardEntry.h"

#include <QList>
#include <QString>

// The first page of the "all" view, kept in "first_page_cache.json" so the popup can show it
// when the service cannot be reached. Used on the main thread only. Every failure is logged
// and reads as an empty cache; none reaches the user.
class LocalCacheManager final
{
public:
    LocalCacheManager() = default;

    // Replaces the file with the items; on failure the old file stays.
    void saveItems(const QList<ClipboardEntry> &items);
    // The cached items in their stored order, or an empty list.
    QList<ClipboardEntry> loadItems() const;

    QString filePath() const;
};
