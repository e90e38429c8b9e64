#include "services/DraftManager.h"

#include "core/LocalFile.h"
#include "services/EntryListFile.h"
#include "services/SupportFolder.h"

#include <QFile>


QString DraftManager::filePath() const
{
    return SupportFolder::file(QStringLiteral("clipboard.json"));
}

QList<ClipboardEntry> DraftManager::readDrafts() const
{
    const auto bytes = LocalFile::read(filePath());
    if (!bytes)
        return {};
    QList<ClipboardEntry> entries;
    try {
        entries = EntryListFile::decode(*bytes);
    } catch (const std::exception &) {
        return {};
    }
    entries.removeIf([](const ClipboardEntry &entry) { return !entry.uploadFailed; });
    return entries;
}

void DraftManager::writeDrafts(const QList<ClipboardEntry> &drafts) const
{
    LocalFile::writeAtomically(filePath(), EntryListFile::encode(drafts));
}

void DraftManager::rewriteWithout(const QString &id, const std::optional<ClipboardEntry> &appended)
{
    const QMutexLocker locker(&m_mutex);
    QList<ClipboardEntry> drafts = readDrafts();
    drafts.removeIf([&id](const ClipboardEntry &draft) { return draft.id == id; });
    if (appended)
        drafts.append(*appended);
    writeDrafts(drafts);
}

void DraftManager::saveDraft(const ClipboardEntry &entry)
{
    rewriteWithout(entry.id, entry);
}

void DraftManager::removeDraft(const ClipboardEntry &entry)
{
    rewriteWithout(entry.id, std::nullopt);
}

QList<ClipboardEntry> DraftManager::loadDrafts() const
{
    const QMutexLocker locker(&m_mutex);
    return readDrafts();
}

void DraftManager::clearAllDrafts()
{
    {
        const QMutexLocker locker(&m_mutex);
        QFile::remove(filePath());
    }
    // Outside the lock: a receiver may read the drafts at once.
    Q_EMIT allDraftsCleared();
}
