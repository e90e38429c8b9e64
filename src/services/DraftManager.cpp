/*
 * Keeps failed uploads as drafts in one JSON list file, and captures whose upload is under way as
 * one file each, with image pictures beside them. Saves, removals, holds, releases and recovery
 * are posted to a one-thread pool and run one at a time in call order. Each read-change-write of
 * the list also runs under m_mutex. The counters m_queued and m_finished, guarded by m_queueMutex,
 * let loadDrafts and clearAllDrafts wait for every job posted before them.
 */
#include "services/DraftManager.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "services/EntryListFile.h"
#include "services/SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

bool isImage(const ClipboardEntry &entry)
{
    return entry.contentType == QLatin1String("image");
}

// Local ids are upper-case UUIDs; anything else read from a file names no file of ours.
bool namesAFile(const QString &id)
{
    // Up to 64 ASCII letters, digits or hyphens. No slash or dot can reach a path built from the
    // id, so "../x" is refused and every derived path stays inside its folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return plain.match(id).hasMatch();
}

bool hasPicture(const ClipboardEntry &entry)
{
    // A refused id has no path and so counts as having no picture.
    const auto picture = DraftManager::picturePath(entry.id);
    return picture && QFileInfo(*picture).isFile();
}

void warnNotKept(const ClipboardEntry &entry, const QString &why)
{
    qCWarning(lcFiles).noquote() << QStringLiteral("The captured item %1 could not be kept: %2").arg(Log::escaped(entry.id), why);
}

} // namespace

DraftManager::DraftManager()
{
    // With one thread, jobs run one after another in the order queue() posted them, which
    // waitForQueuedRewrites relies on.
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

QString DraftManager::heldCapturesFolder() const
{
    return SupportFolder::file(QStringLiteral("Pending"));
}

std::optional<QString> DraftManager::picturePath(const QString &id)
{
    if (!namesAFile(id))
        return std::nullopt;
    return SupportFolder::imagesFolder() + QLatin1Char('/') + id + QLatin1String(".png");
}

QList<ClipboardEntry> DraftManager::readDrafts() const
{
    QList<ClipboardEntry> entries = EntryListFile::load(filePath()).entries;
    // Entries without uploadFailed are filtered out of every read, so they also vanish from the
    // file at the next rewrite.
    entries.removeIf([](const ClipboardEntry &entry) { return !entry.uploadFailed; });
    return entries;
}

bool DraftManager::writeDrafts(const QList<ClipboardEntry> &drafts) const
{
    return LocalFile::writeAtomically(filePath(), EntryListFile::encode(drafts));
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

void DraftManager::saveWithPicture(ClipboardEntry entry, const QByteArray &pngData)
{
    // An existing picture, written by the capture, is kept and pngData is ignored.
    if (isImage(entry) && !hasPicture(entry)) {
        const auto picture = picturePath(entry.id);
        SupportFolder::ensurePrivateFolder(SupportFolder::imagesFolder());
        // With no usable id, no bytes or a failed write the entry is not listed at all, so no
        // image draft is listed without a picture.
        if (!picture || pngData.isEmpty() || !LocalFile::writeAtomically(*picture, pngData)) {
            warnNotKept(entry, QStringLiteral("its picture could not be written"));
            return;
        }
    }
    rewriteWithout(entry.id, entry);
}

QFuture<void> DraftManager::queue(std::function<void()> work)
{
    // Numbered and handed to the writer under one lock, so the numbers follow the writer's order.
    const QMutexLocker locker(&m_queueMutex);
    // Bumped under the same lock that posts the job, so a waiter reading m_queued counts exactly
    // the jobs posted before it.
    ++m_queued;
    return QtConcurrent::run(&m_writer, [this, work = std::move(work)] {
        work();
        const QMutexLocker finishedLocker(&m_queueMutex);
        // Counted only after the work has run; each waiter wakes and rechecks its own target.
        ++m_finished;
        m_rewriteFinished.wakeAll();
    });
}

void DraftManager::waitForQueuedRewrites() const
{
    QMutexLocker locker(&m_queueMutex);
    // The target is fixed on entry, so jobs queued while waiting are not waited for. Since jobs
    // run in order, m_finished reaching it means every earlier job is done.
    const quint64 queuedBefore = m_queued;
    while (m_finished < queuedBefore)
        m_rewriteFinished.wait(&m_queueMutex);
}

void DraftManager::saveDraft(const ClipboardEntry &entry, const QByteArray &pngData)
{
    queue([this, entry, pngData] { saveWithPicture(entry, pngData); });
}

void DraftManager::removeDraft(const ClipboardEntry &entry)
{
    queue([this, id = entry.id] { rewriteWithout(id, std::nullopt); });
}

QList<ClipboardEntry> DraftManager::loadDrafts() const
{
    waitForQueuedRewrites();
    const QMutexLocker locker(&m_mutex);
    QList<ClipboardEntry> drafts = readDrafts();
    for (ClipboardEntry &draft : drafts) {
        // Only image drafts whose picture still exists get a display path.
        if (isImage(draft) && hasPicture(draft)) {
            draft.displayImageData = picturePath(draft.id);
            draft.isThumbnail = false;
        }
    }
    return drafts;
}

void DraftManager::clearAllDrafts()
{
    waitForQueuedRewrites(); // a save made before the clearing must not land after it
    {
        const QMutexLocker locker(&m_mutex);
        // Only the list file goes; pictures in the images folder stay.
        QFile::remove(filePath());
    }
    // Outside the lock: a receiver may read the drafts at once.
    Q_EMIT allDraftsCleared();
}

// ---- Captures whose upload is under way ----

QFuture<void> DraftManager::holdCapture(const ClipboardEntry &entry)
{
    // The future finishes when the job has run on the writer thread, whether or not the file could
    // be written.
    return queue([this, entry] { writeHeldCapture(entry); });
}

void DraftManager::writeHeldCapture(const ClipboardEntry &entry) const
{
    if (!namesAFile(entry.id))
        return;
    // An image held without its picture could never become a valid draft, so no file is written
    // for it.
    if (isImage(entry) && !hasPicture(entry)) {
        qCWarning(lcFiles).noquote() << QStringLiteral("The captured image %1 is kept in memory only until its upload "
                                                       "ends: its picture could not be written")
                                            .arg(entry.id);
        return;
    }
    const QString folder = heldCapturesFolder();
    SupportFolder::ensurePrivateFolder(folder);
    if (!LocalFile::writeAtomically(folder + QLatin1Char('/') + entry.id + QLatin1String(".json"),
                                    EntryListFile::encode({entry})))
        qCWarning(lcFiles).noquote() << QStringLiteral("The captured item %1 is kept in memory only until its upload ends")
                                            .arg(entry.id);
}

void DraftManager::releaseCapture(const QString &id)
{
    if (!namesAFile(id))
        return;
    // Posted to the writer as well, so it runs after any hold and save queued before it.
    queue([this, id] { QFile::remove(heldCapturesFolder() + QLatin1Char('/') + id + QLatin1String(".json")); });
}

void DraftManager::recoverHeldCaptures()
{
    queue([this] { draftHeldCaptures(); });
}

void DraftManager::draftHeldCaptures()
{
    const QDir folder(heldCapturesFolder());
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    if (names.isEmpty())
        return;
    QList<ClipboardEntry> recovered;
    QStringList settled; // files whose capture is a draft now, or can never be one
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        const EntryListFile::Loaded held = EntryListFile::load(path);
        for (ClipboardEntry entry : held.entries) {
            // Skipped, but its file is still settled below, so it is not retried at every start.
            if (isImage(entry) && !hasPicture(entry)) {
                warnNotKept(entry, QStringLiteral("its picture is gone"));
                continue;
            }
            // Marked as failed so that readDrafts keeps it.
            entry.uploadFailed = true;
            entry.isUploading = false;
            recovered.append(entry);
        }
        settled.append(path); // an unreadable one was moved aside by load()
    }

    // In the order they were copied, as failed uploads would have saved them.
    std::stable_sort(recovered.begin(), recovered.end(),
                     [](const ClipboardEntry &a, const ClipboardEntry &b) { return a.createdAt < b.createdAt; });
    const QMutexLocker locker(&m_mutex);
    QList<ClipboardEntry> drafts = readDrafts();
    for (const ClipboardEntry &entry : recovered) {
        // An id already listed is replaced and moved to the end, as saveDraft does.
        drafts.removeIf([&entry](const ClipboardEntry &draft) { return draft.id == entry.id; });
        drafts.append(entry);
    }
    if (!recovered.isEmpty() && !writeDrafts(drafts))
        return; // held until a start that can write them
    // Also reached when nothing was recovered: files with no usable entry are removed.
    for (const QString &path : settled)
        QFile::remove(path);
    if (!recovered.isEmpty())
        qCInfo(lcFiles).noquote() << QStringLiteral("%1 captured item(s) of the last run never got an answer from the "
                                                    "service: kept as drafts")
                                         .arg(recovered.size());
}
