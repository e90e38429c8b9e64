#include "viewmodels/MainViewModel.h"

#include "services/AppServices.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/DraftManager.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "services/WebSocketService.h"
#include "viewmodels/BackgroundTask.h"
#include "viewmodels/ErrorText.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"MainVM";

// 0.3 to 2.0 s, both ends included, so one page's downloads do not all start at once.
std::chrono::milliseconds randomOriginalDownloadWait()
{
    const qint64 nanoseconds = QRandomGenerator::system()->bounded(qint64(300'000'000), qint64(2'000'000'001));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(nanoseconds));
}

// The first-page cache is written on one worker thread, in the order the pages came: its atomic
// write (with the flush to disk) costs more than the rest of applying a page.
QThreadPool &cacheWriter()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool; // lives for the whole process
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

} // namespace

MainViewModel::MainViewModel(AppServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_items(new ClipboardItemModel(this))
    , m_selectedCategory(u"all"_s)
    , m_loadingText(u"Loading..."_s)
    , m_wsStatus(u"Connecting..."_s)
    , m_wsStatusColor(kStatusYellow)
    , m_toastMessage(u"Copied"_s)
    , m_scrollToTopTrigger(QUuid::createUuid())
    , m_originalDownloadWait(randomOriginalDownloadWait)
{
    setupNotifications();
    // At once, also when "Clear Cache" in the settings window cleared them.
    connect(&m_services.drafts(), &DraftManager::allDraftsCleared, this, &MainViewModel::onDraftsCleared);
    countDrafts();
}

MainViewModel::~MainViewModel()
{
    // Sign-out deletes the first-page cache once the popup is gone: no write of this view model
    // may land after that.
    cacheWriter().waitForDone();
}

void MainViewModel::setupNotifications()
{
    // Queued: each notification is handled on a later turn of the main loop, in posting order,
    // also when it was posted on the main thread; the connection ends with this object.
    Notifications &centre = Notifications::shared();
    connect(&centre, &Notifications::webSocketMessage, this, &MainViewModel::handleWebSocketEvent,
            Qt::QueuedConnection);
    connect(&centre, &Notifications::clipboardChanged, this, &MainViewModel::handleNewClipboardEntry,
            Qt::QueuedConnection);
    connect(&centre, &Notifications::uploadCompleted, this, &MainViewModel::handleUploadCompleted,
            Qt::QueuedConnection);
    connect(&centre, &Notifications::uploadFailed, this, &MainViewModel::handleUploadFailed,
            Qt::QueuedConnection);

    // Queued like the notifications: the status changes on a later turn of the main loop.
    WebSocketService &socket = m_services.webSocket();
    connect(&socket, &WebSocketService::connected, this, [this] { setConnectionStatus(true); },
            Qt::QueuedConnection);
    connect(&socket, &WebSocketService::disconnected, this, [this] { setConnectionStatus(false); },
            Qt::QueuedConnection);
    if (socket.isConnected())
        setConnectionStatus(true);
}

void MainViewModel::setConnectionStatus(bool connected)
{
    assign(m_wsStatus, connected ? u"Connected"_s : u"Disconnected"_s, &MainViewModel::wsStatusChanged);
    assign(m_wsStatusColor, connected ? kStatusGreen : kStatusRed, &MainViewModel::wsStatusColorChanged);
}

void MainViewModel::setShowNetworkErrorAlert(bool show)
{
    assign(m_showNetworkErrorAlert, show, &MainViewModel::showNetworkErrorAlertChanged);
}

QList<ClipboardEntry> MainViewModel::filteredItems() const
{
    if (m_selectedCategory == QLatin1String("drafts"))
        return m_services.drafts().loadDrafts();
    if (m_selectedCategory == QLatin1String("bookmarked")) {
        QList<ClipboardEntry> bookmarked;
        for (const ClipboardEntry &entry : m_items->entries()) {
            if (entry.isBookmarked)
                bookmarked.append(entry);
        }
        return bookmarked;
    }
    return m_items->entries();
}

void MainViewModel::countDrafts()
{
    assign(m_draftCount, int(m_services.drafts().loadDrafts().size()), &MainViewModel::draftCountChanged);
}

// ---- Loading ----

QCoro::Task<void> MainViewModel::loadData()
{
    return runLoad(std::make_shared<LoadHandle>());
}

QCoro::Task<void> MainViewModel::runLoad(std::shared_ptr<LoadHandle> handle)
{
    const QPointer<MainViewModel> self(this);
    if (handle->cancelled) {
        // Superseded before it began: it must not cancel the load that replaced it.
        Log::tagged(kTag, u"请求被取消"_s);
        co_return;
    }
    if (m_loadDataTask && m_loadDataTask != handle)
        m_loadDataTask->cancelled = true;

    const QString requestedKey = m_selectedCategory;
    assign(m_isLoading, true, &MainViewModel::isLoadingChanged);
    assign(m_loadingText, u"Loading..."_s, &MainViewModel::loadingTextChanged);
    m_items->clear();
    assign(m_isShowingCachedData, false, &MainViewModel::isShowingCachedDataChanged);
    assign(m_networkErrorMessage, QString(), &MainViewModel::networkErrorMessageChanged);

    std::optional<ClipboardListResponse> page;
    std::exception_ptr failure;
    try {
        page = co_await m_services.api().getClipboardItems(1, kPageSize, requestedKey);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (handle->cancelled) {
        Log::tagged(kTag, u"请求被取消"_s);
        co_return;
    }
    if (m_selectedCategory != requestedKey) {
        if (page)
            Log::tagged(kTag, u"Category 已改变，丢弃结果: 请求时="_s + requestedKey + u", 当前="_s
                                  + m_selectedCategory);
        else
            Log::tagged(kTag, u"Category 已改变，丢弃错误处理结果"_s);
        co_return;
    }

    if (page)
        applyPage(std::move(page->items));
    else
        applyLoadFailure(failure);

    co_await loadCategories();
    if (!self)
        co_return;
    countDrafts();
}

void MainViewModel::applyPage(QList<ClipboardEntry> entries)
{
    for (ClipboardEntry &entry : entries)
        entry.initializeImageState();
    m_items->setEntries(std::move(entries));
    if (m_selectedCategory == QLatin1String("all"))
        saveFirstPageCache();
    startOriginalDownloads();
    assign(m_isLoading, false, &MainViewModel::isLoadingChanged);
    // An alert of an earlier failure still waiting for the popup to show would report a
    // failure that this load has mended.
    assign(m_showNetworkErrorAlert, false, &MainViewModel::showNetworkErrorAlertChanged);
}

void MainViewModel::saveFirstPageCache()
{
    // A reply that arrives after sign-out must not leave this account's page for the next one.
    if (!m_services.auth().getToken())
        return;
    LocalCacheManager *cache = &m_services.localCache();
    AuthService *auth = &m_services.auth();
    // The check after the write outlives this view model, not the services.
    QtConcurrent::run(&cacheWriter(), [cache, page = m_items->entries()] { cache->saveItems(page); })
        .then(auth, [auth, cache] {
            // Signed out while the write ran: sign-out's removal may have come first.
            if (!auth->getToken())
                QFile::remove(cache->filePath());
        });
}

void MainViewModel::applyLoadFailure(const std::exception_ptr &failure)
{
    Log::line(u"Failed to load items: "_s + ErrorText::describe(failure));
    if (m_selectedCategory == QLatin1String("all")) {
        QList<ClipboardEntry> cached = m_services.localCache().loadItems();
        if (!cached.isEmpty()) {
            for (ClipboardEntry &entry : cached)
                entry.initializeImageState();
            m_items->setEntries(std::move(cached));
            assign(m_isShowingCachedData, true, &MainViewModel::isShowingCachedDataChanged);
        }
    }
    assign(m_networkErrorMessage, ErrorText::forUser(failure), &MainViewModel::networkErrorMessageChanged);
    assign(m_showNetworkErrorAlert, true, &MainViewModel::showNetworkErrorAlertChanged);
    assign(m_isLoading, false, &MainViewModel::isLoadingChanged);
}

QCoro::Task<void> MainViewModel::loadCategories()
{
    const QPointer<MainViewModel> self(this);
    std::optional<QList<Category>> loaded;
    QString failure;
    try {
        loaded = co_await m_services.api().getCategories();
    } catch (...) {
        failure = ErrorText::describe(std::current_exception());
    }
    if (!self)
        co_return;
    if (!loaded) {
        Log::line(u"Failed to load categories: "_s + failure);
        co_return;
    }
    setCategoriesSelection(std::move(*loaded));
}

void MainViewModel::setCategoriesSelection(QList<Category> categories)
{
    for (Category &category : categories)
        category.isSelected = category.name == m_selectedCategory;
    // Categories compare by id, so a change of the selection marks alone must still be announced.
    m_categories = std::move(categories);
    Q_EMIT categoriesChanged();
}

QCoro::Task<void> MainViewModel::refresh()
{
    const QPointer<MainViewModel> self(this);
    m_items->clear();
    if (!m_categories.isEmpty()) {
        m_categories.clear();
        Q_EMIT categoriesChanged();
    }
    assign(m_isShowingCachedData, false, &MainViewModel::isShowingCachedDataChanged);
    assign(m_networkErrorMessage, QString(), &MainViewModel::networkErrorMessageChanged);
    m_scrollToTopTrigger = QUuid::createUuid();
    Q_EMIT scrollToTopTriggerChanged();

    co_await loadData();
    if (!self)
        co_return;
    co_await loadCategories();
}

void MainViewModel::reconnectLiveEvents()
{
    m_services.webSocket().reconnect();
}

void MainViewModel::selectCategory(const QString &key)
{
    if (m_loadDataTask)
        m_loadDataTask->cancelled = true;
    assign(m_selectedCategory, key, &MainViewModel::selectedCategoryChanged);
    m_items->clear();
    m_scrollToTopTrigger = QUuid::createUuid();
    Q_EMIT scrollToTopTriggerChanged();
    setCategoriesSelection(m_categories);

    // The load begins on a later turn, after this call has returned.
    auto handle = std::make_shared<LoadHandle>();
    m_loadDataTask = handle;
    const QPointer<MainViewModel> self(this);
    QMetaObject::invokeMethod(this, [self, handle] {
        if (self)
            BackgroundTask::start(self->runLoad(handle), u"loadData"_s);
    }, Qt::QueuedConnection);
}

// ---- Background tasks ----

bool MainViewModel::wantsOriginal(const ClipboardEntry &entry)
{
    return entry.contentType == QLatin1String("image") && entry.isThumbnail
           && !entry.originalDeleted.value_or(false);
}

void MainViewModel::startOriginalDownloads()
{
    for (const ClipboardEntry &entry : m_items->entries()) {
        if (wantsOriginal(entry))
            startOriginalDownload(entry);
    }
}

void MainViewModel::startOriginalDownload(const ClipboardEntry &entry)
{
    const QPointer<MainViewModel> self(this);
    QMetaObject::invokeMethod(this, [self, entry] {
        if (self)
            BackgroundTask::start(self->autoDownloadOriginalImage(entry), u"autoDownloadOriginalImage"_s);
    }, Qt::QueuedConnection);
}

QCoro::Task<void> MainViewModel::autoDownloadOriginalImage(ClipboardEntry entry)
{
    const QPointer<MainViewModel> self(this);
    const QString id = entry.id;

    if (const auto cachedPath = m_services.imageCache().getCachedOriginalImagePath(id)) {
        const ImageCacheService::CachedOriginal cached =
            co_await QtConcurrent::run(&ImageCacheService::readCachedOriginal, *cachedPath);
        if (!self)
            co_return;
        if (cached.base64) {
            Log::tagged(kTag, u"使用本地缓存原图: "_s + Log::escaped(id));
            const bool updated = m_items->updateById(id, [&cached](ClipboardEntry &row) {
                row.displayImageData = cached.base64;
                row.isThumbnail = false;
            });
            if (updated)
                rememberStoredOriginal(id, *cached.base64, *cachedPath);
            co_return;
        }
        zlog(u"ImageCache", u"Failed to read cache: "_s + cached.error);
    }

    // One download per entry: a reload replaces the rows, and with them their download flags,
    // while the first download still runs.
    m_items->updateById(id, [](ClipboardEntry &row) { row.isDownloadingOriginal = true; });
    if (m_originalDownloadsRunning.contains(id))
        co_return;
    m_originalDownloadsRunning.insert(id);
    try {
        co_await fetchOriginalImage(id);
    } catch (...) {
        if (self)
            m_originalDownloadsRunning.remove(id);
        throw;
    }
    if (self)
        m_originalDownloadsRunning.remove(id);
}

QCoro::Task<void> MainViewModel::fetchOriginalImage(QString id)
{
    const QPointer<MainViewModel> self(this);
    co_await QCoro::sleepFor(m_originalDownloadWait());
    if (!self)
        co_return;

    Log::tagged(kTag, u"正在从服务器下载原图: "_s + Log::escaped(id));
    std::optional<QString> original;
    QString failure;
    bool failed = false;
    try {
        original = co_await m_services.api().getOriginalImage(id);
    } catch (...) {
        failed = true;
        failure = ErrorText::describe(std::current_exception());
    }
    if (!self)
        co_return;
    if (failed) {
        Log::tagged(kTag, u"原图下载失败: "_s + failure);
        m_items->updateById(id, [](ClipboardEntry &row) { row.isDownloadingOriginal = false; });
        co_return;
    }
    if (!original) {
        m_items->updateById(id, [](ClipboardEntry &row) { row.isDownloadingOriginal = false; });
        co_return;
    }

    // Decoding a full-size image is too slow for the main loop; the cache is written even when
    // the row has gone meanwhile.
    const std::optional<QString> savedPath =
        co_await m_services.imageCache().saveOriginalImageInBackground(id, *original);
    if (!self)
        co_return;
    const bool updated = m_items->updateById(id, [&original](ClipboardEntry &row) {
        row.displayImageData = *original;
        row.isThumbnail = false;
        row.isDownloadingOriginal = false;
    });
    if (updated && savedPath)
        rememberStoredOriginal(id, *original, *savedPath);
    if (updated)
        Log::tagged(kTag, u"原图下载并缓存成功: "_s + Log::escaped(id));
}
