#include "viewmodels/SearchViewModel.h"

#include "core/Log.h"
#include "platform/Pasteboard.h"
#include "services/APIService.h"
#include "services/ClipboardWatcher.h"
#include "viewmodels/ClipboardPayload.h"

#include <QPointer>

#include <QCoroFuture>

#include <exception>

namespace {

void prepareImages(QList<ClipboardEntry> &items)
{
    for (ClipboardEntry &item : items)
        item.initializeImageState();
}

} // namespace

SearchViewModel::SearchViewModel(APIService &api, ClipboardWatcher &watcher, Pasteboard &pasteboard,
                                 QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_watcher(watcher)
    , m_pasteboard(pasteboard)
{
}

QCoro::Task<void> SearchViewModel::search(QString query)
{
    if (query.isEmpty())
        co_return;
    const quint64 generation = ++m_generation;
    m_isSearching = true;
    m_hasSearched = true;
    m_currentPage = 1;
    Q_EMIT changed();

    QPointer<SearchViewModel> self(this);
    try {
        ClipboardListResponse page = co_await m_api.searchItems(query, 1, kPageSize);
        if (!self || generation != m_generation)
            co_return; // a newer request has taken over
        prepareImages(page.items);
        m_results = page.items;
        m_resultsQuery = query;
        m_hasMore = page.hasMore.value_or(false);
    } catch (const std::exception &error) {
        if (!self || generation != m_generation)
            co_return;
        zlog(u"SearchView", QStringLiteral("search error: ") + QString::fromUtf8(error.what()));
        // The listed results are gone, and with them the pages that would have followed them.
        m_results.clear();
        m_hasMore = false;
    }
    m_isSearching = false;
    Q_EMIT resultsChanged();
    Q_EMIT changed();
}

QCoro::Task<void> SearchViewModel::loadMore()
{
    if (!m_hasMore)
        co_return;
    const quint64 generation = ++m_generation;
    m_isSearching = true;
    Q_EMIT changed();

    QPointer<SearchViewModel> self(this);
    try {
        // The next page of the query that produced the results listed, whatever the field
        // holds now: pages of two queries never mix.
        ClipboardListResponse page = co_await m_api.searchItems(m_resultsQuery, m_currentPage + 1, kPageSize);
        if (!self || generation != m_generation)
            co_return;
        prepareImages(page.items);
        m_results += page.items;
        m_hasMore = page.hasMore.value_or(false);
        ++m_currentPage;
        Q_EMIT resultsChanged();
    } catch (const std::exception &) {
        if (!self || generation != m_generation)
            co_return;
    }
    m_isSearching = false;
    Q_EMIT changed();
}

void SearchViewModel::clearResults()
{
    m_results.clear();
    m_hasSearched = false;
    m_hasMore = false; // the pages that followed the cleared results go with them
    Q_EMIT resultsChanged();
    Q_EMIT changed();
}

QCoro::Task<bool> SearchViewModel::copyResult(ClipboardEntry entry)
{
    const QPointer<SearchViewModel> self(this);
    // What will be written is built first: when nothing can be, the clipboard stays as it is.
    ClipboardPayload payload = ClipboardPayload::forSearchResult(entry);
    if (payload.encodedImage)
        payload = co_await ClipboardPayload::preparedLater(entry);
    if (!self || payload.isEmpty())
        co_return false;
    m_watcher.setIgnoringNext(true);
    payload.write(m_pasteboard);
    co_return true;
}
