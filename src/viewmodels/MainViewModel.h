#pragma once

#include "models/Category.h"
#include "models/ClipboardEntry.h"
#include "models/WebSocketEvent.h"
#include "viewmodels/ClipboardItemModel.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

struct ClipboardPayload;
class AppServices;
#include <optional>

// The state behind the popup's history list: the loaded first page, the categories, the filter
// key, the loading, error and toast state and the live-connection status. It loads from the
// service, falls back to the cached first page, fetches full-size images in the background,
// carries out the cards' actions and turns the app's notifications into list changes.
//
// Everything runs on the main thread. Every asynchronous operation may outlive the view model
// (it is destroyed with the popup at sign-out): after each wait it checks that it still exists,
// and it looks rows up again by id, because live events and other loads change the list
// meanwhile.
class MainViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClipboardItemModel *items READ items CONSTANT)
    Q_PROPERTY(QList<Category> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingTextChanged)
    Q_PROPERTY(QString wsStatus READ wsStatus NOTIFY wsStatusChanged)
    Q_PROPERTY(QColor wsStatusColor READ wsStatusColor NOTIFY wsStatusColorChanged)
    Q_PROPERTY(int draftCount READ draftCount NOTIFY draftCountChanged)
    Q_PROPERTY(bool showToast READ showToast NOTIFY showToastChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastMessageChanged)
    Q_PROPERTY(QUuid scrollToTopTrigger READ scrollToTopTrigger NOTIFY scrollToTopTriggerChanged)
    Q_PROPERTY(bool isShowingCachedData READ isShowingCachedData NOTIFY isShowingCachedDataChanged)
    Q_PROPERTY(QString networkErrorMessage READ networkErrorMessage NOTIFY networkErrorMessageChanged)
    Q_PROPERTY(bool showNetworkErrorAlert READ showNetworkErrorAlert WRITE setShowNetworkErrorAlert
                   NOTIFY showNetworkErrorAlertChanged)

public:
    static constexpr int kPageSize = 50;
    static inline const QColor kStatusYellow{0xFF, 0xCC, 0x00};
    static inline const QColor kStatusGreen{0x28, 0xCD, 0x41};
    static inline const QColor kStatusRed{0xFF, 0x3B, 0x30};

    explicit MainViewModel(AppServices &services, QObject *parent = nullptr);
    ~MainViewModel() override;

    // Published state
    ClipboardItemModel *items() const { return m_items; }
    QList<Category> categories() const { return m_categories; }
    QString selectedCategory() const { return m_selectedCategory; }
    bool isLoading() const { return m_isLoading; }
    QString loadingText() const { return m_loadingText; }
    QString wsStatus() const { return m_wsStatus; }
    QColor wsStatusColor() const { return m_wsStatusColor; }
    int draftCount() const { return m_draftCount; }
    bool showToast() const { return m_showToast; }
    QString toastMessage() const { return m_toastMessage; }
    QUuid scrollToTopTrigger() const { return m_scrollToTopTrigger; }
    bool isShowingCachedData() const { return m_isShowingCachedData; }
    QString networkErrorMessage() const { return m_networkErrorMessage; }
    bool showNetworkErrorAlert() const { return m_showNetworkErrorAlert; }
    // The alert resets it when dismissed.
    void setShowNetworkErrorAlert(bool show);

    // What the list shows for the filter key; for "drafts" the drafts store, read anew.
    QList<ClipboardEntry> filteredItems() const;

    // Loading and filters
    QCoro::Task<void> loadData();
    QCoro::Task<void> loadCategories();
    QCoro::Task<void> refresh();
    void selectCategory(const QString &key);
    // Opens the live-event socket anew (the sidebar's "Reconnect").
    void reconnectLiveEvents();

    // Item actions
    // Finishes within the call for a text; an image's bytes are read (and a PNG made for another
    // format) on a worker first, so the clipboard, the toast and the paste follow on a later turn.
    // A later copy replaces one still waiting for its image. An image whose own data gives no
    // picture (a card still fetching it from the service) is copied from what is at hand: the
    // file this machine captured it into, else `shownPicture`, the picture its card draws.
    QCoro::Task<void> copyItem(ClipboardEntry entry, QImage shownPicture = {});
    QCoro::Task<void> deleteItem(ClipboardEntry entry);
    QCoro::Task<void> toggleBookmark(ClipboardEntry entry);
    QCoro::Task<void> updateItemContent(ClipboardEntry entry, QString newContent);
    QCoro::Task<void> retryUpload(ClipboardEntry entry);
    QCoro::Task<void> createCategory(QString name);
    QCoro::Task<void> deleteCategory(Category category);
    void clearDrafts();

    // Delays, injectable so tests run in milliseconds.
    using WaitSource = std::function<std::chrono::milliseconds()>;
    // The random wait before each full-size download (0.3 to 2.0 s by default).
    void setOriginalDownloadWait(WaitSource wait) { m_originalDownloadWait = std::move(wait); }
    void setToastDuration(std::chrono::milliseconds duration) { m_toastDuration = duration; }

Q_SIGNALS:
    void categoriesChanged();
    void selectedCategoryChanged();
    void isLoadingChanged();
    void loadingTextChanged();
    void wsStatusChanged();
    void wsStatusColorChanged();
    void draftCountChanged();
    void showToastChanged();
    void toastMessageChanged();
    void scrollToTopTriggerChanged();
    void isShowingCachedDataChanged();
    void networkErrorMessageChanged();
    void showNetworkErrorAlertChanged();

private:
    AppServices &m_services;
    // One load's cancellation mark; the selection's load keeps its handle in m_loadDataTask.
    struct LoadHandle {
        bool cancelled = false;
    };

    // A row's full-size display data and the cache file that holds its bytes. The text is kept
    // so its buffer is known: a row still holding that very buffer holds exactly these bytes.
    struct StoredOriginal {
        QString displayData;
        QString path;
    };

    void setupNotifications();
    void setConnectionStatus(bool connected);

    QCoro::Task<void> runLoad(std::shared_ptr<LoadHandle> handle);
    void applyPage(QList<ClipboardEntry> entries);
    void saveFirstPageCache();
    void applyLoadFailure(const std::exception_ptr &failure);
    void startOriginalDownloads();
    void startOriginalDownload(const ClipboardEntry &entry);
    static bool wantsOriginal(const ClipboardEntry &entry);
    QCoro::Task<void> autoDownloadOriginalImage(ClipboardEntry entry);
    QCoro::Task<void> fetchOriginalImage(QString id);

    void countDrafts();
    void onDraftsCleared();
    void showToastMessage(const QString &message);
    void writeCopy(const ClipboardPayload &payload, const QString &id);
    void postPasteToFocusedApp();
    void rememberStoredOriginal(const QString &id, const QString &displayData, const QString &path);
    std::optional<QString> storedOriginalFile(const ClipboardEntry &entry) const;
    void setCategoriesSelection(QList<Category> categories);

    void handleWebSocketEvent(const WebSocketEvent &event);
    void handleNewClipboardEntry(const ClipboardEntry &entry);
    void handleUploadCompleted(const QString &localId, const std::optional<ClipboardEntry> &serverEntry);
    void handleUploadFailed(const QString &localId);
    void insertLiveItem(ClipboardEntry entry);

    template<typename T>
    void assign(T &field, const T &value, void (MainViewModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }

    ClipboardItemModel *m_items;
    QList<Category> m_categories;
    QString m_selectedCategory;
    bool m_isLoading = false;
    QString m_loadingText;
    QString m_wsStatus;
    QColor m_wsStatusColor;
    int m_draftCount = 0;
    bool m_showToast = false;
    QString m_toastMessage;
    QUuid m_scrollToTopTrigger;
    bool m_isShowingCachedData = false;
    QString m_networkErrorMessage;
    bool m_showNetworkErrorAlert = false;

    std::shared_ptr<LoadHandle> m_loadDataTask;
    WaitSource m_originalDownloadWait;
    QSet<QString> m_originalDownloadsRunning; // ids whose full-size image is being fetched
    std::chrono::milliseconds m_toastDuration{1500};
    QHash<QString, StoredOriginal> m_storedOriginals;
    quint64 m_copiesStarted = 0; // tells a copy back from its worker whether a later one began
    // The file each image captured here was saved into, by the id the service gave it.
    QHash<QString, QString> m_captureFiles;
};
