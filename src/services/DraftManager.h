#pragma once

#include "models/ClipboardEntry.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// The drafts: items whose upload failed, kept in "clipboard.json" in the support folder in the
// order they were saved. Every operation reads the file anew; nothing is kept in memory.
// Each read-change-write runs under one lock, so two saves in flight never drop one another's
// draft and no reader sees a list between its read and its rewrite.
class DraftManager final : public QObject
{
    Q_OBJECT

public:
    DraftManager() = default;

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

    mutable QMutex m_mutex;
};
