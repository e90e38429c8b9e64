#pragma once

#include "models/ClipboardEntry.h"
#include "viewmodels/SearchViewModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>

class PlainButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SpinnerView;
class ToastCapsule;

// The search window's content, drawn from its SearchViewModel: the query field, the results as
// cards, "Load More"; a click copies a result (never pastes) and hands it to onSelect.
class AppServices;

class SearchView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPageSize = SearchViewModel::kPageSize;

    SearchView(AppServices &services, std::function<void(const ClipboardEntry &)> onSelect, QWidget *parent = nullptr);
    ~SearchView() override;

    QCoro::Task<void> search();
    QCoro::Task<void> loadMore();
    // Ends once the result is written (a picture is decoded on a worker first), or refused.
    QCoro::Task<void> copyResult(ClipboardEntry entry);
    void clearQuery();

    QString searchText() const;
    void setSearchText(const QString &text);
    SearchViewModel &model() const { return *m_model; }
    const QList<ClipboardEntry> &results() const { return m_model->results(); }
    bool isSearching() const { return m_model->isSearching(); }
    bool hasSearched() const { return m_model->hasSearched(); }
    bool hasMore() const { return m_model->hasMore(); }
    int currentPage() const { return m_model->currentPage(); }
    bool isToastShown() const;
    QString statusText() const;
    bool isLoadMoreShown() const;
    bool isSearchEnabled() const;

    void setToastDuration(std::chrono::milliseconds duration) { m_toastDuration = duration; }

private:
    void buildHeader(QVBoxLayout *column);
    void buildQueryRow(QVBoxLayout *column);
    void buildResultList(QVBoxLayout *column);
    void refresh();
    void rebuildCards();
    // Gives each part its theme role, once: a theme change recolours them by itself.
    void colourParts();
    void showToastMessage();
    void startSearch();
    void startLoadMore();

    std::function<void(const ClipboardEntry &)> m_onSelect;
    SearchViewModel *m_model = nullptr;
    std::chrono::milliseconds m_toastDuration{1500};

    QLabel *m_title = nullptr;
    PlainButton *m_closeButton = nullptr;
    QLineEdit *m_query = nullptr;
    PlainButton *m_searchButton = nullptr;
    QLabel *m_searchLabel = nullptr;
    PlainButton *m_clearButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_cardList = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    PlainButton *m_loadMoreButton = nullptr;
    QWidget *m_searching = nullptr;
    SpinnerView *m_spinner = nullptr;
    QLabel *m_searchingText = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    ToastCapsule *m_toast = nullptr;
    QList<QLabel *> m_secondaryLabels;
};
