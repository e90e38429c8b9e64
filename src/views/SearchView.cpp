/*
 * Builds the search window's widgets inside a rounded box and keeps them in step with a
 * SearchViewModel. The constructor builds the header, query row and result list in that order,
 * then connects the model's resultsChanged to rebuildCards, which replaces every card, and changed
 * to refresh, which picks what shows among the spinner row, the status block, Load More and the
 * buttons. Search, load-more and copy run as coroutines started through BackgroundTask. A card's
 * tap starts copyResult, which shows the "Copied" toast and calls onSelect only once the model
 * reports the entry written.
 */
#include "views/SearchView.h"

#include "services/AppServices.h"
#include "core/Log.h"
#include "services/APIService.h"
#include "services/ClipboardWatcher.h"
#include "viewmodels/BackgroundTask.h"
#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedClip.h"
#include "views/components/SpinnerView.h"
#include "views/components/Theme.h"
#include "views/components/ToastCapsule.h"
#include "views/SearchResultCard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Built at 0.8 of this in buildResultList, so the spinner is 25.6 across before any scaling the
// view applies.
constexpr qreal kRegularSpinner = 32; // the platform's regular spinner, before the view's scale

} // namespace

SearchView::SearchView(AppServices &services, std::function<void(const ClipboardEntry &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_model(new SearchViewModel(services.api(), services.watcher(), services.pasteboard(), this))
{
    RoundedBox::prepareWindow(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new RoundedBox({.shadowOpacity = 0.5}, this);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0); // the rows carry their own 20 px insets
    column->setSpacing(0);
    buildHeader(column);
    buildQueryRow(column);
    buildResultList(column);

    // A child of the box, not of the scroll area, so it floats over the list; showToastMessage
    // places it in the box's coordinates.
    m_toast = new ToastCapsule(QStringLiteral("Copied"), box);
    m_toast->hide();

    box->setHolder(this, {480, 500});
    // Connected only after every part exists, because both slots touch the card list and the
    // buttons.
    connect(m_model, &SearchViewModel::resultsChanged, this, &SearchView::rebuildCards);
    connect(m_model, &SearchViewModel::changed, this, &SearchView::refresh);
    colourParts();
    // Puts the widgets in the model's current state before any change signal. With the query still
    // empty, the Search button starts disabled and the clear button hidden.
    refresh();
}

SearchView::~SearchView() = default;

void SearchView::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 15);
    m_title = plainLabel(QStringLiteral("🔍 Search Clips"), Theme::font(16, QFont::DemiBold), &Theme::primaryText);
    header->addWidget(m_title);
    header->addStretch();
    m_closeButton = PlainButton::closeMark(12, 24, this);
    m_closeButton->setToolTip(QStringLiteral("Close"));
    // window() closes the top-level window holding this view, not only the view.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    header->addWidget(m_closeButton);
    column->addLayout(header);
}

void SearchView::buildQueryRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 15);
    row->setSpacing(10);

    m_query = new QLineEdit(this);
    m_query->setPlaceholderText(QStringLiteral("Type to search..."));
    m_query->setFont(Theme::font(14));
    m_query->setFrame(false);
    m_query->setTextMargins(10, 10, 10, 10);
    new RoundedClip(m_query, 8);
    // Typing only refreshes, so the clear button and the Search button's enabled state follow each
    // keystroke; a search starts only from the button.
    connect(m_query, &QLineEdit::textChanged, this, &SearchView::refresh);
    row->addWidget(m_query, 1);

    m_searchButton = new PlainButton(this);
    auto *face = new QHBoxLayout(m_searchButton);
    face->setContentsMargins(16, 10, 16, 10);
    m_searchLabel = m_searchButton->adopt(plainLabel(QStringLiteral("Search"), Theme::font(14, QFont::Medium), Qt::white));
    face->addWidget(m_searchLabel);
    connect(m_searchButton, &QAbstractButton::clicked, this, &SearchView::startSearch);
    row->addWidget(m_searchButton);

    m_clearButton = PlainButton::closeMark(12, 24, this);
    connect(m_clearButton, &QAbstractButton::clicked, this, &SearchView::clearQuery);
    row->addWidget(m_clearButton);
    column->addLayout(row);
}

void SearchView::buildResultList(QVBoxLayout *column)
{
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling moves cards under a pointer that stays still, so each card re-checks its hover
    // state. FindDirectChildrenOnly keeps the search to the cards themselves and skips their own
    // children.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (SearchResultCard *card : m_cardList->findChildren<SearchResultCard *>(Qt::FindDirectChildrenOnly))
            card->followPointer();
    });
    // The viewport paints nothing, so the box's own background shows through behind the list.
    scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 0, 20, 0);
    stack->setSpacing(6);

    // Holds nothing but cards, so rebuildCards can empty its layout wholesale and the scroll
    // handler can find the cards by type.
    m_cardList = new QWidget(content);
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(6);
    stack->addWidget(m_cardList);

    m_loadMoreButton = new PlainButton(content);
    auto *loadMoreFace = new QHBoxLayout(m_loadMoreButton);
    loadMoreFace->setContentsMargins(8, 8, 8, 8);
    loadMoreFace->addWidget(m_loadMoreButton->adopt(plainLabel(QStringLiteral("Load More"), Theme::font(14), &Theme::accent)), 0, Qt::AlignCenter);
    connect(m_loadMoreButton, &QAbstractButton::clicked, this, &SearchView::startLoadMore);
    // AlignHCenter keeps the button at its own width instead of stretching across the list.
    stack->addWidget(m_loadMoreButton, 0, Qt::AlignHCenter);

    // While a request runs: a spinner beside "Searching...".
    m_searching = new QWidget(content);
    auto *searchingRow = new QHBoxLayout(m_searching);
    searchingRow->setContentsMargins(20, 20, 20, 20);
    searchingRow->setSpacing(8);
    m_spinner = new SpinnerView(kRegularSpinner * 0.8, m_searching);
    m_searchingText = plainLabel(QStringLiteral("Searching..."), Theme::font(14), &Theme::secondaryText);
    searchingRow->addStretch();
    searchingRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    searchingRow->addWidget(m_searchingText, 0, Qt::AlignVCenter);
    searchingRow->addStretch();
    stack->addWidget(m_searching);

    // Before any search, and after one without results: a large mark over a line of text.
    m_status = new QWidget(content);
    auto *statusColumn = new QVBoxLayout(m_status);
    statusColumn->setContentsMargins(40, 40, 40, 40);
    statusColumn->setSpacing(10);
    m_statusIcon = plainLabel(QString(), Theme::font(32), &Theme::secondaryText);
    m_statusText = plainLabel(QString(), Theme::font(14), &Theme::secondaryText);
    statusColumn->addWidget(m_statusIcon, 0, Qt::AlignHCenter);
    statusColumn->addWidget(m_statusText, 0, Qt::AlignHCenter);
    stack->addWidget(m_status);
    // The stretch keeps the parts at the top when they are shorter than the viewport.
    stack->addStretch();

    scroll->setWidget(content);
    // setWidget() makes the content fill its background; it reaches the box's edges, so it would
    // paint over the box's border. The box draws the background.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

QString SearchView::searchText() const
{
    return m_query->text();
}

void SearchView::setSearchText(const QString &text)
{
    m_query->setText(text);
}

// isHidden() reports the explicit show/hide state even while the window itself is not on screen,
// where isVisible() would say false. The same holds for the checks below.
bool SearchView::isToastShown() const
{
    return !m_toast->isHidden();
}

QString SearchView::statusText() const
{
    // "Searching..." wins over the status text. When neither block is shown, the result is an
    // empty string.
    if (!m_searching->isHidden())
        return m_searchingText->text();
    return m_status->isHidden() ? QString() : m_statusText->text();
}

bool SearchView::isLoadMoreShown() const
{
    return !m_loadMoreButton->isHidden();
}

bool SearchView::isSearchEnabled() const
{
    return m_searchButton->isEnabled();
}

void SearchView::startSearch()
{
    BackgroundTask::start(search(), QStringLiteral("searching"), lcSearch);
}

void SearchView::startLoadMore()
{
    BackgroundTask::start(loadMore(), QStringLiteral("loading more results"), lcSearch);
}

QCoro::Task<void> SearchView::search()
{
    // The query is read when the task starts, which for the button is the moment of the click.
    return m_model->search(searchText());
}

QCoro::Task<void> SearchView::loadMore()
{
    return m_model->loadMore();
}

void SearchView::clearQuery()
{
    // clear() emits textChanged, so refresh hides the clear button and disables Search.
    m_query->clear();
    m_model->clearResults();
}

QCoro::Task<void> SearchView::copyResult(ClipboardEntry entry)
{
    // The view can be destroyed while the copy is awaited, so nothing after the co_await touches
    // members until the pointer is checked.
    const QPointer<SearchView> self(this);
    const bool written = co_await m_model->copyResult(entry);
    if (!self || !written)
        co_return;
    showToastMessage();
    // A refused write (written false) shows no toast and does not call onSelect.
    if (m_onSelect)
        m_onSelect(entry);
}

void SearchView::showToastMessage()
{
    // Sized first so the centring below uses the toast's current width and height.
    m_toast->adjustSize();
    const QWidget *box = m_toast->parentWidget();
    // Centred across the box and 20 px above the box's bottom less its shadow margin. For example,
    // a 480 px box with a 100 px toast puts it at x = 190.
    m_toast->move((box->width() - m_toast->width()) / 2, box->height() - RoundedBox::shadowMargin(static_cast<const RoundedBox *>(box)->style()) - 20
                                                                 - m_toast->height());
    m_toast->show();
    // Raised so it draws over the scroll area, which was added to the box earlier.
    m_toast->raise();
    QPointer<QLabel> toast(m_toast);
    // The toast is the timer's context, so the timer is dropped if the toast is destroyed; the
    // QPointer covers the call itself.
    QTimer::singleShot(m_toastDuration, m_toast, [toast] {
        if (toast)
            toast->hide();
    });
}

void SearchView::rebuildCards()
{
    // takeAt(0) until null empties the layout. The widget of each item is deleted with it, and
    // delete is a no-op for items that carry no widget.
    while (QLayoutItem *item = m_cardLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ClipboardEntry &entry : m_model->results()) {
        m_cardLayout->addWidget(new SearchResultCard(
            entry, [this, entry] { BackgroundTask::start(copyResult(entry), QStringLiteral("copying a result"), lcSearch); },
            m_cardList));
    }
}

void SearchView::refresh()
{
    // For example, with text typed while a request runs: Search is disabled, Load More is hidden,
    // the spinner row shows and the status block is hidden. After a search with no results, the
    // status block shows the "No results found" line.
    const bool hasText = !searchText().isEmpty();
    m_clearButton->setVisible(hasText);
    const bool isSearching = m_model->isSearching();
    const bool hasSearched = m_model->hasSearched();
    const bool hasResults = !m_model->results().isEmpty();
    m_searchButton->setEnabled(hasText && !isSearching);
    m_loadMoreButton->setVisible(m_model->hasMore() && !isSearching);

    // With results after a search, the texts are left as they are; the status block is hidden
    // below in that case.
    if (hasSearched && !hasResults) {
        m_statusIcon->setText(QStringLiteral("😔"));
        m_statusText->setText(QStringLiteral("No results found"));
    } else if (!hasSearched) {
        m_statusIcon->setText(QStringLiteral("🔎"));
        m_statusText->setText(QStringLiteral("Click Search button to search"));
    }
    m_searching->setVisible(isSearching);
    m_status->setVisible(!isSearching && (!hasResults || !hasSearched));
    // The accent at half strength while there is nothing to search for.
    m_searchButton->setPanel(8, ThemeColor(&Theme::accent, m_searchButton->isEnabled() ? 1.0 : 0.5), Qt::transparent);
}

void SearchView::colourParts()
{
    // Each part is given a Theme role rather than a colour.
    m_spinner->setColor(&Theme::secondaryText);
    // The list and its bar take the theme too, so no system-coloured strip shows.
    Theme::setColors(m_scroll, {{QPalette::Window, &Theme::windowBackground}, {QPalette::Base, &Theme::windowBackground}});
    Theme::styleScrollBar(m_scroll->verticalScrollBar());
    Theme::styleTextField(m_query);
}
