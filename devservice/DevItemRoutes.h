#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DevStore;
class QHttpServer;
class QHttpServerRequest;


// The dev service's clipboard items and categories: the REST routes the app's client speaks,
// each account's items kept in memory, and the image files that items name by server path.
// Every change made through these routes is announced on the store's item signals, which the
// live hub forwards to the account's other devices.
//
// Test hooks: every request these routes receive, and every one that matches no route, is
// recorded as sent (method, path and query percent-encoded as they arrived, headers, body), and
// a route can be told to answer its next request with a given status. For soak runs, a share of
// the uploads can fail on their own (see UploadFaults).
class DevItemRoutes final : public QObject
{
    Q_OBJECT

public:
    enum class Route {
        ListItems,      // GET /clipboard/items (list and search)
        UploadItem,     // POST /clipboard/items
        DeleteItem,     // DELETE /clipboard/items/<id>
        UpdateContent,  // PATCH /clipboard/items/<id>/content
        UpdateBookmark, // PATCH /clipboard/items/<id>/bookmark
        OriginalImage,  // GET /clipboard/items/<id>/original
        ListCategories, // GET /categories
        CreateCategory, // POST /categories
        DeleteCategory, // DELETE /categories/<id>
        ImageFile,      // GET /files/<key>/<name>
    };

    struct RecordedRequest {
        QByteArray method;
        QString path;  // percent-encoded as received
        QString query; // percent-encoded as received, without "?"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QString target() const { return query.isEmpty() ? path : path + QLatin1Char('?') + query; }
        // The first header of that name (case-insensitive), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    static constexpr int kMaxPageSize = 100;

    DevItemRoutes(QHttpServer &server, DevStore &store, QObject *parent = nullptr);

    // Test hooks.
    const QList<RecordedRequest> &requests() const { return m_requests; }
    RecordedRequest lastRequest() const { return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }
    // The route's next reply has `status`: a success status still does the work and only
    // replaces the status; any other status changes nothing and answers {"detail": ...}.
    void forceNextStatus(Route route, int status);
    // Of the uploads that arrive from now on, about `serverErrorShare` are answered 500 and
    // about `droppedShare` lose their connection before any answer (nothing is stored for
    // either). The choice is drawn from `seed`, so a run can be repeated.
    struct UploadFaults {
        double serverErrorShare = 0;
        double droppedShare = 0;
        quint32 seed = 1;
    };
    void setUploadFaults(const UploadFaults &faults);
    // While on, uploads are recorded and then held with no answer at all, as a service that
    // stalls would; turning it off closes their connections, still unanswered.
    void setHoldUploads(bool hold);
    int heldUploads() const { return int(m_heldUploads.size()); }
    // Files an item under a category of its account (the client has no call for this).
    bool addToCategory(const QString &itemId, const QString &categoryId);
    // Marks an image item's full-size original as removed on the service ("original_deleted").
    bool deleteOriginal(const QString &itemId);
    qsizetype itemCount(qint64 accountId) const;

Q_SIGNALS:
    // Every request these routes receive, as it arrives (after it was recorded).
    void requestArrived(const QByteArray &method, const QString &path);

private:
    enum class Fault { None, ServerError, Dropped };
    Fault nextUploadFault();

    struct Item {
        qint64 id = 0;
        qint64 accountId = 0;
        QString contentType;
        QString content;    // text and url items
        QByteArray image;   // image items: the PNG bytes as uploaded
        QByteArray imageHash;
        QString fileKey;    // image items: the unguessable folder of their files
        QString deviceId;
        QDateTime createdAt;
        bool isBookmarked = false;
        bool originalDeleted = false;
        QSet<qint64> categoryIds;
    };
    struct CategoryRecord {
        qint64 id = 0;
        qint64 accountId = 0;
        QString name;
        QDateTime createdAt;
    };
    using Handler = std::function<QHttpServerResponse(qint64 accountId)>;

    void addRoutes(QHttpServer &server);
    QHttpServerResponse serve(Route route, const QHttpServerRequest &request, const Handler &handler,
                              bool needsAccount = true);
    void record(const QHttpServerRequest &request);

    QHttpServerResponse listItems(qint64 accountId, const QHttpServerRequest &request) const;
    QHttpServerResponse uploadItem(qint64 accountId, const QHttpServerRequest &request);
    QHttpServerResponse deleteItem(qint64 accountId, const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse updateContent(qint64 accountId, const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse updateBookmark(qint64 accountId, const QString &id, const QHttpServerRequest &request);
    QHttpServerResponse originalImage(qint64 accountId, const QString &id) const;
    QHttpServerResponse listCategories(qint64 accountId) const;
    QHttpServerResponse createCategory(qint64 accountId, const QHttpServerRequest &request);
    QHttpServerResponse deleteCategory(qint64 accountId, const QString &id);
    QHttpServerResponse imageFile(const QString &key, const QString &name) const;

    const Item *ownItem(qint64 accountId, const QString &id) const;
    Item *ownItem(qint64 accountId, const QString &id);
    bool isDuplicate(const Item &candidate) const;
    QJsonObject itemJson(const Item &item) const;
    QJsonObject categoryJson(const CategoryRecord &category) const;

    DevStore &m_store;
    QMap<qint64, Item> m_items;
    QMap<qint64, CategoryRecord> m_categories;
    qint64 m_nextItemId = 1;
    qint64 m_nextCategoryId = 1;
    QList<RecordedRequest> m_requests;
    QMap<Route, QList<int>> m_forcedStatuses;
    UploadFaults m_uploadFaults;
    struct HeldUpload {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    bool m_holdUploads = false;
    std::vector<HeldUpload> m_heldUploads;
    QRandomGenerator m_faultDraws;
};
