#pragma once

#include "models/Category.h"
#include "models/ClipboardEntry.h"
#include "models/ClipboardListResponse.h"
#include "models/DecodingError.h"
#include "services/APIError.h"
#include "services/HttpClient.h"
#include "services/InvalidAddressError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// The client of the service's REST interface for clipboard items and categories. Each
// operation builds one request, sends it once over the application's HttpClient, checks the status and
// decodes the reply. It keeps no state between calls and retries nothing; it never signs the
// user out, not even on 401: what to do with a failure is the caller's decision.
//
// Thrown: APIError for a status the operation does not accept; TransportError, DecodingError
// unchanged; InvalidAddressError (before anything is sent) when no valid address can be formed.
class AppConfig;
class AuthService;

class APIService final
{
public:
    APIService(HttpClient &http, AuthService &auth, const AppConfig &config);

    using QueryItems = QList<std::pair<QString, QString>>;
    using BoundaryGenerator = std::function<QString()>;
    using TokenProvider = std::function<std::optional<QString>()>;

    // Multipart boundaries are fresh upper-case UUIDs; tests fix them. An empty function
    // restores the default.
    void setBoundaryGenerator(BoundaryGenerator generator);
    // Where the session token comes from, read anew for every request: the sign-in service's
    // AuthService::getToken() unless a test names another source (an empty function restores it).
    void setTokenProvider(TokenProvider provider);

    // A request for `url` with the time-out, "Accept: application/json" and, when a usable
    // session token is stored, its bearer authorisation.
    QNetworkRequest createRequest(const QUrl &url) const;

    // Filter key "all" adds no filter, "bookmarked" adds bookmarked_only=true, anything else is
    // sent as the category name. 401 throws APIError::unauthorized().
    QCoro::Task<ClipboardListResponse> getClipboardItems(int page, int pageSize, QString category);
    // 200 or 201 give the stored entry; 409 throws APIError::conflict() (already stored).
    QCoro::Task<ClipboardEntry> uploadTextItem(QString content, QString contentType, QString deviceId,
                                               QDateTime createdAt);
    QCoro::Task<ClipboardEntry> uploadImageItem(QByteArray imageData, QString deviceId, QDateTime createdAt);
    QCoro::Task<void> deleteItem(QString id);
    QCoro::Task<void> updateItemContent(QString id, QString content);
    QCoro::Task<void> toggleBookmark(QString id, bool isBookmarked);
    // The full-size image as Base64 text; nothing when the reply holds no such text.
    QCoro::Task<std::optional<QString>> getOriginalImage(QString id);
    // 401 is unknown(401) here, not unauthorized.
    QCoro::Task<ClipboardListResponse> searchItems(QString query, int page, int pageSize);
    // An array or {"categories": [...]}; 404 and an undecodable 200 body give the empty list.
    QCoro::Task<QList<Category>> getCategories();
    QCoro::Task<Category> createCategory(QString name);
    QCoro::Task<void> deleteCategory(QString id);

    // The API base URL followed by `path` (already encoded) and the query, each name and value
    // percent-encoded in full. Throws InvalidAddressError.
    static QUrl serviceUrl(const QString &baseUrl, const QString &path, const QueryItems &query = {});
    // `id` percent-encoded as one path segment; throws InvalidAddressError for "", "." and "..".
    static QString pathSegment(const QString &id);

private:
    QCoro::Task<HttpReply> send(QUrl url, QByteArray method, QByteArray body = {}, QByteArray contentType = {});
    QCoro::Task<ClipboardEntry> upload(QByteArray body, QString boundary);
    QString nextBoundary() const;
    QUrl itemUrl(const QString &path, const QueryItems &query = {}) const;

    HttpClient &m_http;
    AuthService &m_auth;
    const AppConfig &m_config;
    BoundaryGenerator m_boundaryGenerator;
    TokenProvider m_tokenProvider;
};
