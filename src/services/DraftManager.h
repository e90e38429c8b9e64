#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <optional>

// The drafts: items whose upload failed, kept in "clipboard.json" in the support folder in the
// order they were saved. Every operation reads the file anew; nothing is kept in memory.
// Each read-change-write runs under one lock, so two saves in flight never drop one another's
// draft and no reader sees a list between its read and its rewrite.
//
// A rewrite ends in a flush to disk, which can take tens of milliseconds on a busy machine, and
// uploads fail from the main thread: saves and removals are therefore queued to one writer
// thread, which runs them in the order they were made. Reads and the clearing wait for the
// rewrites queued before them, so they see the store as if every call had been immediate.
//
// A capture is on disk before its upload starts: holdCapture() keeps it in "Pending/<id>.json"
// until the upload has an answer, so a capture whose answer never came (a crash, a kill, the X
// server going away) becomes a draft at the next start. An image draft always has its picture,
// the capture's "Images/<id>.png"; one whose picture cannot be kept is not written.
class DraftManager final : public QObject
{
    Q_OBJECT

public:
    DraftManager();
    // Finishes every queued rewrite first: no draft saved before the quit is lost.
    ~DraftManager() override;

    // Replaces any draft with the entry's id and appends the entry (a re-saved draft moves to
    // the end). A failed write keeps the previous file and is noted on standard error. An image
    // draft is written only with its picture: `pngData`, when given, is written as the picture
    // if the capture's file is missing.
    void saveDraft(const ClipboardEntry &entry, const QByteArray &pngData = {});
    // Removes every draft with the entry's id and rewrites the file, also when none matched.
    void removeDraft(const ClipboardEntry &entry);
    // The stored entries whose uploadFailed is set, in file order; an image draft shows its
    // picture. Never fails: a missing or unreadable file gives an empty list (an unreadable one
    // is moved aside first, and every entry of it that decodes is kept).
    QList<ClipboardEntry> loadDrafts() const;
    // Deletes the file; a failure (the file missing included) is ignored. Announced by
    // allDraftsCleared(), since "Clear Cache" clears them from outside the lists that show them.
    void clearAllDrafts();

    // Keeps a capture on disk until its upload has an answer; the future finishes once it is
    // there (or could not be kept, which is noted on standard error).
    QFuture<void> holdCapture(const ClipboardEntry &entry);
    // The capture's upload has its answer (a failure was saved as a draft before): let it go.
    void releaseCapture(const QString &id);
    // Makes every capture an earlier run held, and never heard back about, a draft. Run once at
    // start-up, by the copy that runs, before anything is captured.
    void recoverHeldCaptures();

    QString filePath() const;
    QString heldCapturesFolder() const;
    // Where the capture `id` keeps its picture; nullopt for an id that cannot name a file.
    static std::optional<QString> picturePath(const QString &id);

Q_SIGNALS:
    void allDraftsCleared();

private:
    QList<ClipboardEntry> readDrafts() const;
    bool writeDrafts(const QList<ClipboardEntry> &drafts) const;
    void rewriteWithout(const QString &id, const std::optional<ClipboardEntry> &appended);
    void saveWithPicture(ClipboardEntry entry, const QByteArray &pngData);
    void writeHeldCapture(const ClipboardEntry &entry) const;
    void draftHeldCaptures();
    QFuture<void> queue(std::function<void()> work);
    void waitForQueuedRewrites() const;

    mutable QMutex m_mutex; // one store operation at a time

    // Rewrites are numbered as they are queued; one thread runs them in that order.
    mutable QMutex m_queueMutex;
    mutable QWaitCondition m_rewriteFinished;
    quint64 m_queued = 0;
    quint64 m_finished = 0;
    QThreadPool m_writer;
};
