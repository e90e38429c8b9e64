#pragma once

#include "models/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The history list behind the popup: one row per entry, newest first, at most kMaxRows of them
// (the oldest go first). Every change is reported as narrowly as it happened (one changed,
// inserted or removed row, or a reset for a new page), so the list redraws one card instead of
// rebuilding all of them.
//
// Rows queued with queueAtTop() land together on a later turn of the event loop, in one
// insertion: a flood of live items costs the views one layout per turn, not one per item. They
// are part of the list from the moment they are queued: every call below (not the item-model
// interface the views read) lands them first, so row numbers and lookups always agree.
class ClipboardItemModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // the whole ClipboardEntry
        IdRole,
        ContentTypeRole,
        ContentRole,
        CreatedAtRole,
        IsBookmarkedRole,
        IsUploadingRole,
        UploadFailedRole,
        IsDownloadingOriginalRole,
        DisplayImageDataRole,
        IsThumbnailRole,
    };
    Q_ENUM(Role)

    explicit ClipboardItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Enough for a long day of copying on several devices; a flood of live items beyond it
    // keeps the newest.
    static constexpr int kMaxRows = 2000;

    const QList<ClipboardEntry> &entries() const;
    int size() const;
    bool isEmpty() const { return size() == 0; }
    const ClipboardEntry &at(int row) const;

    // The row of the first entry with this id, or -1.
    int rowOf(const QString &id) const;
    // Queued rows included; does not land them.
    bool contains(const QString &id) const;

    // A whole new list: one reset. Queued rows are dropped with the old list.
    void setEntries(QList<ClipboardEntry> entries);
    void clear();
    void insertAt(int row, ClipboardEntry entry);
    // Puts the entry on top on a later turn, together with the others queued meanwhile.
    void queueAtTop(ClipboardEntry entry);
    void removeAt(int row);
    // Removes every entry with this id; returns how many went.
    int removeAllWithId(const QString &id);
    // Replaces one row and reports it changed.
    void replaceAt(int row, ClipboardEntry entry);
    // Changes the first entry with this id in place; false when there is none.
    bool updateById(const QString &id, const std::function<void(ClipboardEntry &)> &change);

private:
    // Lands the queued rows now. Logically const: they are already part of the list.
    void landQueued() const;
    void landQueuedNow();
    void dropOldestBeyondBound();
    void countId(const QString &id, int change);

    QList<ClipboardEntry> m_entries;
    QList<ClipboardEntry> m_queued; // oldest first, at most kMaxRows
    QHash<QString, int> m_idCounts; // how many rows (queued ones too) carry each id
    bool m_landingScheduled = false;
};
