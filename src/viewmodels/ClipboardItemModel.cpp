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
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_entries.size())
        return {};
    const ClipboardEntry &entry = m_entries.at(index.row());
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(entry);
    case Qt::DisplayRole:
    case ContentRole:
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

int ClipboardItemModel::rowOf(const QString &id) const
{
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return int(row);
    }
    return -1;
}

void ClipboardItemModel::setEntries(QList<ClipboardEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void ClipboardItemModel::clear()
{
    if (m_entries.isEmpty())
        return; // nothing to announce: an empty list stays empty
    setEntries({});
}

void ClipboardItemModel::insertAt(int row, ClipboardEntry entry)
{
    Q_ASSERT(row >= 0 && row <= m_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, std::move(entry));
    endInsertRows();
}

void ClipboardItemModel::removeAt(int row)
{
    Q_ASSERT(row >= 0 && row < m_entries.size());
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

int ClipboardItemModel::removeAllWithId(const QString &id)
{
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
    Q_ASSERT(row >= 0 && row < m_entries.size());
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
    change(m_entries[row]);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
    return true;
}
