/*
 * Decides which item model the popup's card list reads: a sort-filter proxy over the view model's
 * items, filtered on the bookmark role, or a separate drafts model refilled from the view model.
 * The constructor connects category and draft-count changes and then runs followFilter once, so
 * m_current is set before anyone asks for model(). modelChanged fires only when the chosen model
 * object differs from the previous one.
 */
#include "views/PopupListModel.h"

#include "viewmodels/ClipboardItemModel.h"
#include "viewmodels/MainViewModel.h"

#include <QRegularExpression>
#include <QSortFilterProxyModel>

namespace {

const QString kBookmarked = QStringLiteral("bookmarked");
const QString kDrafts = QStringLiteral("drafts");

} // namespace

PopupListModel::PopupListModel(MainViewModel &viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_loaded(new QSortFilterProxyModel(this))
    , m_drafts(new ClipboardItemModel(this))
{
    m_loaded->setSourceModel(m_viewModel.items());
    m_loaded->setFilterRole(ClipboardItemModel::IsBookmarkedRole);
    m_loaded->setDynamicSortFilter(true);

    connect(&m_viewModel, &MainViewModel::selectedCategoryChanged, this, &PopupListModel::followFilter);
    connect(&m_viewModel, &MainViewModel::draftCountChanged, this, &PopupListModel::reloadDrafts);
    followFilter();
}

void PopupListModel::followFilter()
{
    const QString key = m_viewModel.selectedCategory();
    // Only "bookmarked" filters the loaded rows; an empty pattern lets every row through.
    m_loaded->setFilterRegularExpression(key == kBookmarked ? QStringLiteral("^true$") : QString());
    QAbstractItemModel *wanted = m_loaded;
    if (key == kDrafts) {
        // Refilled before the switch so the view receives the drafts model already holding the
        // current entries.
        reloadDrafts();
        wanted = m_drafts;
    }
    // Moving between two non-drafts filters keeps the same proxy, which refilters itself, so no
    // signal is sent.
    if (wanted == m_current)
        return;
    m_current = wanted;
    Q_EMIT modelChanged(m_current);
}

void PopupListModel::reloadDrafts()
{
    if (m_viewModel.selectedCategory() == kDrafts)
        m_drafts->setEntries(m_viewModel.filteredItems());
    else if (!m_drafts->isEmpty())
        m_drafts->clear();
}
