#pragma once

#include "models/ClipboardEntry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

class APIService;
class ClipboardWatcher;
class Pasteboard;

// The search window's state: the whole history searched on the service, twenty results a page,
// "Load More" for the next page of the query that produced the results listed, and the copy of
// a chosen result.
//
// changed() follows every change of the flags (a request starting or ending included);
// resultsChanged() follows every change of the list, just before the changed() of the same step.
// Search and load more never throw; a reply that a newer request has overtaken changes nothing.
class SearchViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)

public:
    static constexpr int kPageSize = 20;

    SearchViewModel(APIService &api, ClipboardWatcher &watcher, Pasteboard &pasteboard, QObject *parent = nullptr);

    const QList<ClipboardEntry> &results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    bool hasSearched() const { return m_hasSearched; }
    bool hasMore() const { return m_hasMore; }
    int currentPage() const { return m_currentPage; }

    // The first page of `query`, sent as it is (blanks included); an empty query sends nothing.
    // A failure empties the list and leaves no further page to load.
    QCoro::Task<void> search(QString query);
    // The next page of the listed results' query; a failure keeps what is listed.
    QCoro::Task<void> loadMore();
    // Back to the state before any search.
    void clearResults();
    // Writes the result to the clipboard, which the watcher then does not capture again; false,
    // with the clipboard untouched, when the result holds nothing that can be written. A text is
    // written at once; a picture once a worker has decoded it.
    QCoro::Task<bool> copyResult(ClipboardEntry entry);

Q_SIGNALS:
    void changed();
    void resultsChanged();

private:
    APIService &m_api;
    ClipboardWatcher &m_watcher;
    Pasteboard &m_pasteboard;
    QList<ClipboardEntry> m_results;
    QString m_resultsQuery; // the query that produced the results listed
    bool m_isSearching = false;
    bool m_hasSearched = false;
    bool m_hasMore = false;
    int m_currentPage = 1;
    quint64 m_generation = 0; // a newer request makes older replies stale
};
