#pragma once

#include "models/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>

// The history list behind the popup: one row per entry, newest first. Every change is reported
// as narrowly as it happened (one changed, inserted or removed row, or a reset for a new page),
// so the list redraws one card instead of rebuilding all of them.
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

    const QList<ClipboardEntry> &entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const ClipboardEntry &at(int row) const { return m_entries.at(row); }

    // The row of the first entry with this id, or -1.
    int rowOf(const QString &id) const;
    bool contains(const QString &id) const { return rowOf(id) >= 0; }

    // A whole new list: one reset.
    void setEntries(QList<ClipboardEntry> entries);
    void clear();
    void insertAt(int row, ClipboardEntry entry);
    void removeAt(int row);
    // Removes every entry with this id; returns how many went.
    int removeAllWithId(const QString &id);
    // Replaces one row and reports it changed.
    void replaceAt(int row, ClipboardEntry entry);
    // Changes the first entry with this id in place; false when there is none.
    bool updateById(const QString &id, const std::function<void(ClipboardEntry &)> &change);

private:
    QList<ClipboardEntry> m_entries;
};
