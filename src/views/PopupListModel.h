#pragma once

#include <QObject>

class ClipboardItemModel;
class MainViewModel;
class QAbstractItemModel;
class QSortFilterProxyModel;

// What the popup's card list shows: the view model's filtered items. For "bookmarked" that is
// the loaded rows still bookmarked (a row unbookmarked in that view leaves it at once); for
// "drafts" it is the drafts store, read again whenever the number of drafts changes; for every
// other filter the loaded rows. `model()` changes with the filter (modelChanged).
class PopupListModel final : public QObject
{
    Q_OBJECT

public:
    explicit PopupListModel(MainViewModel &viewModel, QObject *parent = nullptr);

    QAbstractItemModel *model() const { return m_current; }

Q_SIGNALS:
    void modelChanged(QAbstractItemModel *model);

private:
    void followFilter();
    void reloadDrafts();

    MainViewModel &m_viewModel;
    QSortFilterProxyModel *m_loaded;
    ClipboardItemModel *m_drafts;
    QAbstractItemModel *m_current = nullptr;
};
