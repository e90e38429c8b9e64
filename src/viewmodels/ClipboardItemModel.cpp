/*
 * Holds clipboard entries as a flat Qt list model, newest first and capped at kMaxRows, with
 * m_idCounts counting how many rows carry each id, rows still queued included. queueAtTop collects
 * entries in m_queued and posts one landQueuedNow to the event loop. The accessors and row-based
 * changes call landQueued first, so queued rows are in m_entries before any row is counted, read
 * or moved. Each change emits the narrowest model signal, and insertions end with
 * dropOldestBeyondBound trimming the tail. contains answers from the counts alone, without landing
 * anything.
 */
#include "viewmodels/ClipboardItemModel.h"

ClipboardItemModel::ClipboardItemModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ClipboardItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

namespace {

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

QVariant ClipboardItemModel::data(const QModelIndex &index, int role) const
{
    // Only landed rows are read here, as in rowCount: views see queued entries once landQueuedNow
    // announces their insertion.
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_entries.size())
        return {};
    const ClipboardEntry &entry = m_entries.at(index.row());
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(entry);
    case Qt::DisplayRole:
    case ContentRole:
        // Display and content give the same text; an entry without content gives an invalid
        // QVariant.
        return optionalText(entry.content);
    case IdRole:
        return entry.id;
    case ContentTypeRole:
        return entry.contentType;
    case CreatedAtRole:
        return entry.createdAt;
    case IsBookmarkedRole:
        return entry.isBookmarked;
    case IsUploadingRole:
        return entry.isUploading;
    case UploadFailedRole:
        return entry.uploadFailed;
    case IsDownloadingOriginalRole:
        return entry.isDownloadingOriginal;
    case DisplayImageDataRole:
        return optionalText(entry.displayImageData);
    case IsThumbnailRole:
        return entry.isThumbnail;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipboardItemModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(EntryRole, "entry");
    names.insert(IdRole, "id");
    names.insert(ContentTypeRole, "contentType");
    names.insert(ContentRole, "content");
    names.insert(CreatedAtRole, "createdAt");
    names.insert(IsBookmarkedRole, "isBookmarked");
    names.insert(IsUploadingRole, "isUploading");
    names.insert(UploadFailedRole, "uploadFailed");
    names.insert(IsDownloadingOriginalRole, "isDownloadingOriginal");
    names.insert(DisplayImageDataRole, "displayImageData");
    names.insert(IsThumbnailRole, "isThumbnail");
    return names;
}

const QList<ClipboardEntry> &ClipboardItemModel::entries() const
{
    landQueued();
    return m_entries;
}

int ClipboardItemModel::size() const
{
    landQueued();
    return int(m_entries.size());
}

const ClipboardEntry &ClipboardItemModel::at(int row) const
{
    landQueued();
    return m_entries.at(row);
}

int ClipboardItemModel::rowOf(const QString &id) const
{
    landQueued();
    // The counts settle a missing id without the linear scan; a counted id is found below, since
    // queued rows have just landed.
    if (!m_idCounts.contains(id))
        return -1;
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return int(row);
    }
    return -1;
}

bool ClipboardItemModel::contains(const QString &id) const
{
    return m_idCounts.contains(id);
}

void ClipboardItemModel::setEntries(QList<ClipboardEntry> entries)
{
    // Cutting the tail keeps the first kMaxRows rows, the newest in a newest-first list.
    if (entries.size() > kMaxRows)
        entries.resize(kMaxRows);
    beginResetModel();
    m_entries = std::move(entries);
    m_queued.clear();
    // Counts are rebuilt from the new rows only, so queued ids vanish with the queue; two rows
    // with id "a" give a count of 2.
    m_idCounts.clear();
    for (const ClipboardEntry &entry : std::as_const(m_entries))
        countId(entry.id, 1);
    endResetModel();
}

void ClipboardItemModel::clear()
{
    m_queued.clear();
    // With no rows there is nothing to reset, but the counts may still hold ids of the queued rows
    // just dropped.
    if (m_entries.isEmpty()) {
        m_idCounts.clear();
        return; // nothing to announce: an empty list stays empty
    }
    setEntries({});
}

void ClipboardItemModel::insertAt(int row, ClipboardEntry entry)
{
    landQueued();
    Q_ASSERT(row >= 0 && row <= m_entries.size());
    // Counted before insertion; if the list then holds 2001 rows, dropOldestBeyondBound removes
    // row 2000 and takes its id off again.
    countId(entry.id, 1);
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, std::move(entry));
    endInsertRows();
    dropOldestBeyondBound();
}

void ClipboardItemModel::queueAtTop(ClipboardEntry entry)
{
    countId(entry.id, 1);
    m_queued.append(std::move(entry));
    // Past kMaxRows the oldest queued entry would land beyond the bound anyway, so it is dropped
    // and uncounted now.
    if (m_queued.size() > kMaxRows)
        countId(m_queued.takeFirst().id, -1); // it would be dropped as the oldest on landing
    // One posted landing serves every entry queued before it runs.
    if (m_landingScheduled)
        return;
    m_landingScheduled = true;
    QMetaObject::invokeMethod(this, &ClipboardItemModel::landQueuedNow, Qt::QueuedConnection);
}

void ClipboardItemModel::landQueued() const
{
    // Landing moves rows from m_queued into m_entries without changing the logical list.
    if (!m_queued.isEmpty())
        const_cast<ClipboardItemModel *>(this)->landQueuedNow();
}

void ClipboardItemModel::landQueuedNow()
{
    // Cleared first: if landQueued already landed the rows, the posted call finds an empty queue
    // and returns, and the next queueAtTop posts a new one.
    m_landingScheduled = false;
    if (m_queued.isEmpty())
        return;
    QList<ClipboardEntry> rows;
    rows.reserve(m_queued.size());
    // m_queued is oldest first, so queued A, B, C land as C, B, A above the existing rows.
    for (auto it = m_queued.rbegin(); it != m_queued.rend(); ++it) // the last queued on top
        rows.append(std::move(*it));
    m_queued.clear();
    // The insertion is announced before m_entries changes; the old rows are then appended behind
    // the new ones.
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    rows.append(std::move(m_entries));
    m_entries = std::move(rows);
    endInsertRows();
    dropOldestBeyondBound();
}

void ClipboardItemModel::dropOldestBeyondBound()
{
    if (m_entries.size() <= kMaxRows)
        return;
    beginRemoveRows(QModelIndex(), kMaxRows, int(m_entries.size()) - 1);
    // Counts are taken off while the rows still exist, before the resize discards them.
    for (qsizetype row = kMaxRows; row < m_entries.size(); ++row)
        countId(m_entries.at(row).id, -1);
    m_entries.resize(kMaxRows);
    endRemoveRows();
}

void ClipboardItemModel::countId(const QString &id, int change)
{
    // operator[] creates a zero entry for a new id; removing it at zero or below keeps contains
    // meaning at least one row.
    int &count = m_idCounts[id];
    count += change;
    if (count <= 0)
        m_idCounts.remove(id);
}

void ClipboardItemModel::removeAt(int row)
{
    landQueued();
    Q_ASSERT(row >= 0 && row < m_entries.size());
    beginRemoveRows(QModelIndex(), row, row);
    countId(m_entries.at(row).id, -1);
    m_entries.removeAt(row);
    endRemoveRows();
}

int ClipboardItemModel::removeAllWithId(const QString &id)
{
    // Checking the counts first spares an absent id the landing and the scan.
    if (!contains(id))
        return 0;
    landQueued();
    int removed = 0;
    // From the end, so the rows still to look at keep their numbers.
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        if (m_entries.at(row).id == id) {
            removeAt(row);
            ++removed;
        }
    }
    return removed;
}

void ClipboardItemModel::replaceAt(int row, ClipboardEntry entry)
{
    landQueued();
    Q_ASSERT(row >= 0 && row < m_entries.size());
    // Old id out before new id in, so replacing a row with one of the same id leaves its count
    // unchanged.
    countId(m_entries.at(row).id, -1);
    countId(entry.id, 1);
    m_entries[row] = std::move(entry);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

bool ClipboardItemModel::updateById(const QString &id,
                                    const std::function<void(ClipboardEntry &)> &change)
{
    const int row = rowOf(id);
    if (row < 0)
        return false;
    // rowOf has landed the queue, so the row is in m_entries; the id is compared afterwards so the
    // counts follow a change made by the callback.
    ClipboardEntry &entry = m_entries[row];
    const QString oldId = entry.id;
    change(entry);
    if (entry.id != oldId) {
        countId(oldId, -1);
        countId(entry.id, 1);
    }
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
    return true;
}
