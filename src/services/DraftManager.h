#pragma once

#include "models/ClipboardEntry.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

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
class DraftManager final : public QObject
{
    Q_OBJECT

public:
    DraftManager();
    // Finishes every queued rewrite first: no draft saved before the quit is lost.
    ~DraftManager() override;

    // Replaces any draft with the entry's id and appends the entry (a re-saved draft moves to
    // the end). Failures are ignored; the file then keeps its previous content.
    void saveDraft(const ClipboardEntry &entry);
    // Removes every draft with the entry's id and rewrites the file, also when none matched.
    void removeDraft(const ClipboardEntry &entry);
    // The stored entries whose uploadFailed is set, in file order. Never fails: a missing,
    // unreadable or undecodable file gives an empty list.
    QList<ClipboardEntry> loadDrafts() const;
    // Deletes the file; a failure (the file missing included) is ignored. Announced by
    // allDraftsCleared(), since "Clear Cache" clears them from outside the lists that show them.
    void clearAllDrafts();

    QString filePath() const;

Q_SIGNALS:
    void allDraftsCleared();

private:
    QList<ClipboardEntry> readDrafts() const;
    void writeDrafts(const QList<ClipboardEntry> &drafts) const;
    void rewriteWithout(const QString &id, const std::optional<ClipboardEntry> &appended);
    void queueRewrite(const QString &id, const std::optional<ClipboardEntry> &appended);
    void waitForQueuedRewrites() const;

    mutable QMutex m_mutex; // one store operation at a time

    // Rewrites are numbered as they are queued; one thread runs them in that order.
    mutable QMutex m_queueMutex;
    mutable QWaitCondition m_rewriteFinished;
    quint64 m_queued = 0;
    quint64 m_finished = 0;
    QThreadPool m_writer;
};
