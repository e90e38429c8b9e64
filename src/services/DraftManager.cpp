#include "services/DraftManager.h"

#include "core/LocalFile.h"
#include "services/EntryListFile.h"
#include "services/SupportFolder.h"

#include <QFile>

DraftManager::DraftManager()
{
    m_writer.setMaxThreadCount(1);
}

DraftManager::~DraftManager()
{
    m_writer.waitForDone();
}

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

void DraftManager::queueRewrite(const QString &id, const std::optional<ClipboardEntry> &appended)
{
    // Numbered and handed to the writer under one lock, so the numbers follow the writer's order.
    const QMutexLocker locker(&m_queueMutex);
    ++m_queued;
    m_writer.start([this, id, appended] {
        rewriteWithout(id, appended);
        const QMutexLocker finishedLocker(&m_queueMutex);
        ++m_finished;
        m_rewriteFinished.wakeAll();
    });
}

void DraftManager::waitForQueuedRewrites() const
{
    QMutexLocker locker(&m_queueMutex);
    const quint64 queuedBefore = m_queued;
    while (m_finished < queuedBefore)
        m_rewriteFinished.wait(&m_queueMutex);
}

void DraftManager::saveDraft(const ClipboardEntry &entry)
{
    queueRewrite(entry.id, entry);
}

void DraftManager::removeDraft(const ClipboardEntry &entry)
{
    queueRewrite(entry.id, std::nullopt);
}

QList<ClipboardEntry> DraftManager::loadDrafts() const
{
    waitForQueuedRewrites();
    const QMutexLocker locker(&m_mutex);
    return readDrafts();
}

void DraftManager::clearAllDrafts()
{
    waitForQueuedRewrites(); // a save made before the clearing must not land after it
    {
        const QMutexLocker locker(&m_mutex);
        QFile::remove(filePath());
    }
    // Outside the lock: a receiver may read the drafts at once.
    Q_EMIT allDraftsCleared();
}
