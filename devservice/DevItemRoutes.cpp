/*
 * Serves the clipboard-item and category REST routes from in-memory maps keyed by numeric id, with
 * each record tagged by its owning account. Every route except the held or faulted upload path
 * goes through serve. Serve records the request, applies any queued forced status, resolves the
 * bearer account through DevStore and then calls the route's handler. Handlers validate query,
 * JSON or multipart input, change m_items or m_categories, and announce item changes on the
 * store's signals. Image bytes are served without a token under a random per-item key, which
 * itemJson embeds in the paths it returns.
 */
#include "DevItemRoutes.h"

#include "DevHttp.h"
#include "DevMultipart.h"
#include "DevStore.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

namespace {

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponse::StatusCode;

// Used when a list request has no page_size; requested sizes are capped by kMaxPageSize.
constexpr int kDefaultPageSize = 20;
// Measured after trimming, in QString units; the 422 message in createCategory quotes the same
// 100.
constexpr qsizetype kMaxCategoryNameLength = 100;

// Any 2xx. Serve uses it to tell a forced status that only replaces a success from one that
// answers in the handler's place.
bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

QHttpServerResponse unprocessable(const QString &detail)
{
    return DevHttp::error(StatusCode::UnprocessableEntity, detail);
}

// Also the reply for an item of another account, so a reply does not tell such an item from a
// missing one.
QHttpServerResponse itemNotFound()
{
    return DevHttp::error(StatusCode::NotFound, QStringLiteral("Item not found"));
}

// Converts to UTC and always writes three millisecond digits and a literal Z, whatever zone the
// stored value carries.
QString serviceTime(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Four 32-bit words from the system generator are written straight into the 16 bytes, which become
// 32 lowercase hex characters naming an image item's file folder.
QString randomKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

// A JSON object body, or nullopt when the body is not one.
std::optional<QJsonObject> jsonObjectBody(const QHttpServerRequest &request)
{
    // A parse error and a valid document that is an array or a scalar are both treated as
    // malformed, so callers can use the object with no further checks.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QHttpServerResponse malformedJson()
{
    return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Malformed JSON body"));
}

// A query value that must be a whole number in [minimum, maximum]; absent gives `fallback`.
std::optional<int> boundedQueryInt(const QUrlQuery &query, const QString &name, int fallback, int minimum, int maximum)
{
    // An absent item falls back, but a present one that is empty or not a number fails: "page="
    // and "page=abc" both give nullopt, as does "page=0" with minimum 1.
    if (!query.hasQueryItem(name))
        return fallback;
    bool ok = false;
    const int value = query.queryItemValue(name, QUrl::FullyDecoded).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// The dev service's ids are positive decimal numbers; anything else names no record.
std::optional<qint64> idOf(const QString &text)
{
    bool ok = false;
    // Text such as "7x" fails conversion, and zero or negative numbers are rejected, so "0" and
    // "-3" never reach the maps.
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

QByteArray methodName(Method method)
{
    // Only labels recorded requests; methods not listed are recorded as "OTHER".
    switch (method) {
    case Method::Get:
        return "GET";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Delete:
        return "DELETE";
    case Method::Patch:
        return "PATCH";
    case Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

} // namespace

QByteArray DevItemRoutes::RecordedRequest::header(const QByteArray &name) const
{
    // Linear scan in arrival order, so with repeated headers the first one wins; no match returns
    // a default-constructed, null array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

DevItemRoutes::DevItemRoutes(QHttpServer &server, DevStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Routes are registered once, from the constructor, and each route lambda captures this to
    // call back into the object.
    addRoutes(server);
}

void DevItemRoutes::addRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/clipboard/items"), Method::Get, [this](const QHttpServerRequest &request) {
        return serve(Route::ListItems, request, [&](qint64 account) { return listItems(account, request); });
    });
    // The upload route takes the responder itself so it can hold or drop a reply, which the other
    // routes, returning a response, cannot.
    server.route(QStringLiteral("/clipboard/items"), Method::Post,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     // Held and faulted uploads never reach serve, so they are recorded here by
                     // hand and do not consume a status forced for UploadItem.
                     if (m_holdUploads) {
                         record(request);
                         QPointer<QTcpSocket> socket(responder.socket());
                         // The responder is moved to the heap to stay alive unanswered; the
                         // QPointer lets setHoldUploads skip sockets that are already destroyed.
                         m_heldUploads.push_back({std::make_unique<QHttpServerResponder>(std::move(responder)), socket});
                         return;
                     }
                     // A fault is drawn only for uploads that are not held, so holding does not
                     // advance the seeded sequence.
                     switch (nextUploadFault()) {
                     case Fault::Dropped:
                         record(request);
                         responder.socket()->abort(); // a reset, and no answer at all
                         return;
                     case Fault::ServerError:
                         record(request);
                         DevHttp::error(StatusCode::InternalServerError, QStringLiteral("Injected fault"))
                             .write(std::move(responder));
                         return;
                     case Fault::None:
                         break;
                     }
                     // Only an upload drawn with no fault takes the normal path: forced status,
                     // bearer check and uploadItem.
                     serve(Route::UploadItem, request, [&](qint64 account) { return uploadItem(account, request); })
                         .write(std::move(responder));
                 });
    server.route(QStringLiteral("/clipboard/items/<arg>"), Method::Delete,
                 [this](const QString &id, const QHttpServerRequest &request) {
                     return serve(Route::DeleteItem, request,
                                  [&](qint64 account) { return deleteItem(account, id, request); });
                 });
    server.route(QStringLiteral("/clipboard/items/<arg>/content"), Method::Patch,
                 [this](const QString &id, const QHttpServerRequest &request) {
                     return serve(Route::UpdateContent, request,
                                  [&](qint64 account) { return updateContent(account, id, request); });
                 });
    server.route(QStringLiteral("/clipboard/items/<arg>/bookmark"), Method::Patch,
                 [this](const QString &id, const QHttpServerRequest &request) {
                     return serve(Route::UpdateBookmark, request,
                                  [&](qint64 account) { return updateBookmark(account, id, request); });
                 });
    server.route(QStringLiteral("/clipboard/items/<arg>/original"), Method::Get,
                 [this](const QString &id, const QHttpServerRequest &request) {
                     return serve(Route::OriginalImage, request,
                                  [&](qint64 account) { return originalImage(account, id); });
                 });
    server.route(QStringLiteral("/categories"), Method::Get, [this](const QHttpServerRequest &request) {
        return serve(Route::ListCategories, request, [&](qint64 account) { return listCategories(account); });
    });
    server.route(QStringLiteral("/categories"), Method::Post, [this](const QHttpServerRequest &request) {
        return serve(Route::CreateCategory, request,
                     [&](qint64 account) { return createCategory(account, request); });
    });
    server.route(QStringLiteral("/categories/<arg>"), Method::Delete,
                 [this](const QString &id, const QHttpServerRequest &request) {
                     return serve(Route::DeleteCategory, request,
                                  [&](qint64 account) { return deleteCategory(account, id); });
                 });
    // Image files are fetched with plain requests that carry no token (as the history card
    // does), so each item's files live under a random key that only its owner is told.
    server.route(QStringLiteral("/files/<arg>/<arg>"), Method::Get,
                 [this](const QString &key, const QString &name, const QHttpServerRequest &request) {
                     // needsAccount is false, so no bearer token is checked. The account passed to
                     // the lambda is 0 and is ignored, and the key alone selects the item.
                     return serve(
                         Route::ImageFile, request, [&](qint64) { return imageFile(key, name); }, false);
                 });
    // Requests that match no route are recorded too: an id holding an encoded "/" matches none.
    server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // Recorded before answering, so unmatched paths also show up in requests(), and the 404
        // has the same detail shape as the routes' own errors.
        record(request);
        DevHttp::error(StatusCode::NotFound, QStringLiteral("Not Found")).write(std::move(responder));
    });
}

QHttpServerResponse DevItemRoutes::serve(Route route, const QHttpServerRequest &request, const Handler &handler,
                                         bool needsAccount)
{
    // Recorded first, so requests that end up rejected, forced or unauthenticated still appear in
    // requests().
    record(request);

    std::optional<int> forced;
    // Forced statuses queue per route and are consumed one per request, oldest first; a missing or
    // emptied queue means no override.
    auto queued = m_forcedStatuses.find(route);
    if (queued != m_forcedStatuses.end() && !queued->isEmpty())
        forced = queued->takeFirst();
    // A non-success forced status answers before authentication and before the handler, so nothing
    // changes: a queued 503 on DeleteItem leaves the item in place.
    if (forced && !isSuccess(*forced))
        return DevHttp::error(StatusCode(*forced), QStringLiteral("Forced status"));

    std::optional<qint64> account;
    if (needsAccount) {
        // DevStore maps the request's bearer token to an account id. A missing or unknown token
        // gets 401 here, and a forced success status already taken for this request is spent
        // without effect.
        account = m_store.bearerAccount(request);
        if (!account)
            return DevHttp::error(StatusCode::Unauthorized, QStringLiteral("Not authenticated"));
    }
    // Routes that need no account receive 0.
    QHttpServerResponse response = handler(account.value_or(0));
    // A forced success only relabels a successful reply. A forced 202 on an upload the handler
    // answers with 201 becomes 202 with the same JSON, while a 409 from the handler is sent
    // unchanged. Only the type and body are copied, so headers the handler added, such as nosniff
    // on image files, are not carried over.
    if (forced && isSuccess(int(response.statusCode())))
        return QHttpServerResponse(response.mimeType(), response.data(), StatusCode(*forced));
    return response;
}

void DevItemRoutes::record(const QHttpServerRequest &request)
{
    // Path and query are kept fully encoded, so an id sent as "a%2Fb" is recorded exactly as it
    // travelled.
    m_requests.append(RecordedRequest{methodName(request.method()), request.url().path(QUrl::FullyEncoded),
                                      request.url().query(QUrl::FullyEncoded), request.headers(), request.body()});
    // Emitted after appending, so a slot that reads lastRequest() gets this request.
    Q_EMIT requestArrived(m_requests.last().method, m_requests.last().path);
}

void DevItemRoutes::setHoldUploads(bool hold)
{
    // Turning hold on affects only uploads that arrive later.
    m_holdUploads = hold;
    if (hold)
        return;
    // Each held connection is aborted while its responder still exists, so the client gets a reset
    // and no reply. Clearing the list then destroys the responders.
    for (HeldUpload &held : m_heldUploads) {
        if (held.socket)
            held.socket->abort();
    }
    m_heldUploads.clear();
}

void DevItemRoutes::setUploadFaults(const UploadFaults &faults)
{
    m_uploadFaults = faults;
    // Reseeding on every call means the same settings and seed replay the same sequence of faults
    // from that point on.
    m_faultDraws.seed(faults.seed);
}

DevItemRoutes::Fault DevItemRoutes::nextUploadFault()
{
    // With both shares at zero no number is drawn, so the generator advances only while faults are
    // enabled.
    if (m_uploadFaults.serverErrorShare <= 0 && m_uploadFaults.droppedShare <= 0)
        return Fault::None;
    // Draws lie in [0, 1) and fall into bands. With droppedShare 0.1 and serverErrorShare 0.2, a
    // draw of 0.05 drops, 0.25 gives 500 and 0.6 goes through. Shares that sum to 1 or more leave
    // no band for success.
    const double draw = m_faultDraws.generateDouble();
    if (draw < m_uploadFaults.droppedShare)
        return Fault::Dropped;
    if (draw < m_uploadFaults.droppedShare + m_uploadFaults.serverErrorShare)
        return Fault::ServerError;
    return Fault::None;
}

void DevItemRoutes::forceNextStatus(Route route, int status)
{
    // Calls queue: two calls for the same route affect its next two requests, in order.
    m_forcedStatuses[route].append(status);
}

bool DevItemRoutes::addToCategory(const QString &itemId, const QString &categoryId)
{
    const std::optional<qint64> itemNumber = idOf(itemId);
    const std::optional<qint64> categoryNumber = idOf(categoryId);
    // Ids that do not parse or name no record give false, as does a category of another account on
    // the next check.
    if (!itemNumber || !categoryNumber || !m_items.contains(*itemNumber) || !m_categories.contains(*categoryNumber))
        return false;
    Item &item = m_items[*itemNumber];
    if (item.accountId != m_categories.value(*categoryNumber).accountId)
        return false;
    // A set, so filing an item twice under one category changes nothing and still returns true.
    item.categoryIds.insert(*categoryNumber);
    return true;
}

bool DevItemRoutes::deleteOriginal(const QString &itemId)
{
    const std::optional<qint64> itemNumber = idOf(itemId);
    if (!itemNumber || !m_items.contains(*itemNumber))
        return false;
    // Only sets the flag that itemJson reports; the stored bytes stay, and originalImage and
    // imageFile still serve them.
    m_items[*itemNumber].originalDeleted = true;
    return true;
}

qsizetype DevItemRoutes::itemCount(qint64 accountId) const
{
    // Scans every item of every account.
    return std::count_if(m_items.cbegin(), m_items.cend(), [accountId](const Item &item) {
        return item.accountId == accountId;
    });
}

const DevItemRoutes::Item *DevItemRoutes::ownItem(qint64 accountId, const QString &id) const
{
    // An id that does not parse gives nullptr before any lookup.
    const std::optional<qint64> number = idOf(id);
    if (!number)
        return nullptr;
    const auto it = m_items.constFind(*number);
    // Another account's item is answered exactly like a missing one.
    return it == m_items.constEnd() || it->accountId != accountId ? nullptr : &it.value();
}

DevItemRoutes::Item *DevItemRoutes::ownItem(qint64 accountId, const QString &id)
{
    // Leaves the checks to the const overload, then looks the item up again for a mutable pointer.
    // idOf cannot fail at that point, since the const call already parsed the same text.
    if (!std::as_const(*this).ownItem(accountId, id))
        return nullptr;
    return &m_items[*idOf(id)];
}

QHttpServerResponse DevItemRoutes::listItems(qint64 accountId, const QHttpServerRequest &request) const
{
    const QUrlQuery query = request.query();
    // A missing page means 1; page=0 or a page above one million gives 422.
    const std::optional<int> page = boundedQueryInt(query, QStringLiteral("page"), 1, 1, 1'000'000);
    // A missing page_size means kDefaultPageSize; 0 or anything above kMaxPageSize gives 422.
    const std::optional<int> pageSize =
        boundedQueryInt(query, QStringLiteral("page_size"), kDefaultPageSize, 1, kMaxPageSize);
    if (!page || !pageSize)
        return unprocessable(QStringLiteral("page and page_size must be whole numbers in range"));

    bool bookmarkedOnly = false;
    if (query.hasQueryItem(QStringLiteral("bookmarked_only"))) {
        // Lowercased first, so "True" and "FALSE" are accepted; any other value, an empty one
        // included, gives 422.
        const QString value = query.queryItemValue(QStringLiteral("bookmarked_only")).toLower();
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            return unprocessable(QStringLiteral("bookmarked_only must be true or false"));
        bookmarkedOnly = value == QLatin1String("true");
    }

    // Drafts live only on the device, and an unknown category holds nothing.
    std::optional<qint64> categoryId;
    bool matchesNothing = false;
    // Matched by exact, case-sensitive name among the caller's own categories. A name with no
    // match gives an empty page with total 0, not an error.
    if (query.hasQueryItem(QStringLiteral("category"))) {
        const QString name = query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded);
        const auto category = std::find_if(m_categories.cbegin(), m_categories.cend(), [&](const CategoryRecord &c) {
            return c.accountId == accountId && c.name == name;
        });
        if (category == m_categories.cend())
            matchesNothing = true;
        else
            categoryId = category->id;
    }
    // An absent or empty search applies no text filter.
    const QString search = query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded);

    QList<const Item *> matches;
    for (const Item &item : m_items) {
        if (matchesNothing || item.accountId != accountId || (bookmarkedOnly && !item.isBookmarked)
            || (categoryId && !item.categoryIds.contains(*categoryId)))
            continue;
        // Search is a case-insensitive substring match on content, and image items never match a
        // non-empty search.
        if (!search.isEmpty() && (item.contentType == QLatin1String("image")
                                  || !item.content.contains(search, Qt::CaseInsensitive)))
            continue;
        matches.append(&item);
    }
    // Newest first.
    std::sort(matches.begin(), matches.end(), [](const Item *a, const Item *b) {
        // Ties on created_at fall back to the higher id, so items sharing a timestamp keep a
        // stable order across pages.
        return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id > b->id;
    });

    // start is zero-based. With page 2, page size 20 and 45 matches, indexes 20 to 39 are returned
    // and has_more is true. Page 3 returns 40 to 44 with has_more false, and page 4 is empty while
    // total stays 45.
    const qsizetype start = qsizetype(*page - 1) * *pageSize;
    QJsonArray items;
    for (qsizetype i = start; i < matches.size() && i < start + *pageSize; ++i)
        items.append(itemJson(*matches[i]));
    // total counts every match, not just this page.
    return DevHttp::json(QJsonObject{{QStringLiteral("items"), items},
                                     {QStringLiteral("total"), matches.size()},
                                     {QStringLiteral("page"), *page},
                                     {QStringLiteral("page_size"), *pageSize},
                                     {QStringLiteral("has_more"), start + *pageSize < matches.size()}});
}

QHttpServerResponse DevItemRoutes::uploadItem(qint64 accountId, const QHttpServerRequest &request)
{
    // The boundary comes from the Content-Type header; a request that is not multipart/form-data
    // gets 400 before the body is parsed.
    const std::optional<QByteArray> boundary = DevMultipart::boundaryOf(request.value(QByteArrayLiteral("Content-Type")));
    if (!boundary)
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Expected a multipart/form-data body"));
    const std::optional<QList<DevMultipart::Part>> parts = DevMultipart::parse(request.body(), *boundary);
    if (!parts)
        return DevHttp::error(StatusCode::BadRequest, QStringLiteral("Malformed multipart body"));

    // Part data is decoded as UTF-8. A missing part gives nullopt, which the callers turn into an
    // empty string that then fails the checks below.
    const auto text = [&](const char *name) -> std::optional<QString> {
        const DevMultipart::Part *part = DevMultipart::find(*parts, name);
        return part ? std::optional<QString>(QString::fromUtf8(part->data)) : std::nullopt;
    };
    Item item;
    item.accountId = accountId;
    item.contentType = text("content_type").value_or(QString());
    item.deviceId = text("device_id").value_or(QString());
    // Parsed as ISO 8601 with milliseconds; an absent or unparsable value gives an invalid date
    // and a 422.
    item.createdAt = QDateTime::fromString(text("created_at").value_or(QString()), Qt::ISODateWithMs);
    // Fields are checked in a fixed order: content_type, device_id, created_at, then file or
    // content. A request with several bad fields gets the message for the first.
    if (item.contentType != QLatin1String("text") && item.contentType != QLatin1String("url")
        && item.contentType != QLatin1String("image"))
        return unprocessable(QStringLiteral("content_type must be text, url or image"));
    if (item.deviceId.isEmpty())
        return unprocessable(QStringLiteral("device_id is required"));
    if (!item.createdAt.isValid())
        return unprocessable(QStringLiteral("created_at must be an ISO 8601 date and time"));

    if (item.contentType == QLatin1String("image")) {
        const DevMultipart::Part *file = DevMultipart::find(*parts, "file");
        // An image needs a non-empty "file" part, and any content part sent with it is ignored.
        if (!file || file->data.isEmpty())
            return unprocessable(QStringLiteral("an image upload needs a non-empty file part"));
        item.image = file->data;
        // The SHA-256 hash lets isDuplicate compare images without their bytes, and the random key
        // names the folder that imageFile serves them from.
        item.imageHash = QCryptographicHash::hash(item.image, QCryptographicHash::Sha256);
        item.fileKey = randomKey();
    } else {
        item.content = text("content").value_or(QString());
        if (item.content.isEmpty())
            return unprocessable(QStringLiteral("content is required"));
    }
    // A duplicate gets 409 before an id is taken, so rejected uploads leave m_nextItemId
    // unchanged.
    if (isDuplicate(item))
        return DevHttp::error(StatusCode::Conflict, QStringLiteral("Item already exists"));

    // Ids grow from 1 and are never reused, even after deletes.
    item.id = m_nextItemId++;
    m_items.insert(item.id, item);
    const QJsonObject entry = itemJson(item);
    // The store's signal carries the account, the request's bearer token and the uploading device,
    // with the same JSON the client receives.
    Q_EMIT m_store.itemCreated(accountId, DevStore::bearerToken(request), item.deviceId, entry);
    return DevHttp::json(entry, StatusCode::Created);
}

bool DevItemRoutes::isDuplicate(const Item &candidate) const
{
    const bool isImage = candidate.contentType == QLatin1String("image");
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &item) {
        // Text and url items compare as one kind. The same string uploaded once as "text" and then
        // as "url" by one account is a duplicate, while an image never clashes with a text item.
        // Items of other accounts never count.
        if (item.accountId != candidate.accountId || (item.contentType == QLatin1String("image")) != isImage)
            return false;
        return isImage ? item.imageHash == candidate.imageHash : item.content == candidate.content;
    });
}

QHttpServerResponse DevItemRoutes::deleteItem(qint64 accountId, const QString &id, const QHttpServerRequest &request)
{
    const Item *item = ownItem(accountId, id);
    if (!item)
        return itemNotFound();
    // The id is copied to a string before remove, because item points into m_items and is invalid
    // afterwards.
    const QString itemId = QString::number(item->id);
    m_items.remove(item->id);
    Q_EMIT m_store.itemDeleted(accountId, DevStore::bearerToken(request), itemId);
    return DevHttp::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Item deleted")}});
}

QHttpServerResponse DevItemRoutes::updateContent(qint64 accountId, const QString &id, const QHttpServerRequest &request)
{
    Item *item = ownItem(accountId, id);
    if (!item)
        return itemNotFound();
    // Ownership is checked before the body, so an unknown id gets 404 even with malformed JSON.
    // After that, bad JSON gets 400 and a non-string content gets 422.
    const std::optional<QJsonObject> body = jsonObjectBody(request);
    if (!body)
        return malformedJson();
    const QJsonValue content = body->value(QStringLiteral("content"));
    if (!content.isString())
        return unprocessable(QStringLiteral("content must be a string"));
    // Image items are refused only after the body is found valid. An empty string is accepted
    // here, unlike on upload, and no duplicate check is made.
    if (item->contentType == QLatin1String("image"))
        return unprocessable(QStringLiteral("an image item has no text content"));
    item->content = content.toString();
    const QJsonObject entry = itemJson(*item);
    Q_EMIT m_store.itemUpdated(accountId, DevStore::bearerToken(request), entry);
    return DevHttp::json(entry);
}

QHttpServerResponse DevItemRoutes::updateBookmark(qint64 accountId, const QString &id, const QHttpServerRequest &request)
{
    Item *item = ownItem(accountId, id);
    if (!item)
        return itemNotFound();
    const std::optional<QJsonObject> body = jsonObjectBody(request);
    if (!body)
        return malformedJson();
    const QJsonValue flag = body->value(QStringLiteral("is_bookmarked"));
    // Only a JSON boolean is accepted; the string "true" or the number 1 gives 422.
    if (!flag.isBool())
        return unprocessable(QStringLiteral("is_bookmarked must be a boolean"));
    item->isBookmarked = flag.toBool();
    const QJsonObject entry = itemJson(*item);
    Q_EMIT m_store.itemUpdated(accountId, DevStore::bearerToken(request), entry);
    return DevHttp::json(entry);
}

QHttpServerResponse DevItemRoutes::originalImage(qint64 accountId, const QString &id) const
{
    const Item *item = ownItem(accountId, id);
    if (!item)
        return itemNotFound();
    if (item->contentType != QLatin1String("image"))
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("Item has no image"));
    // The stored bytes as uploaded, base64-encoded in a JSON string.
    return DevHttp::json(QJsonObject{{QStringLiteral("original_image"), QString::fromLatin1(item->image.toBase64())}});
}

QHttpServerResponse DevItemRoutes::listCategories(qint64 accountId) const
{
    QJsonArray categories;
    // QMap iterates in key order, so categories come out by ascending id, which is creation order.
    for (const CategoryRecord &category : m_categories) {
        if (category.accountId == accountId)
            categories.append(categoryJson(category));
    }
    // A bare JSON array, not a paged object like the item list.
    return DevHttp::json(categories);
}

QHttpServerResponse DevItemRoutes::createCategory(qint64 accountId, const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = jsonObjectBody(request);
    if (!body)
        return malformedJson();
    const QJsonValue nameValue = body->value(QStringLiteral("name"));
    // A non-string value converts to an empty string and fails the first check. Trimming means "
    // Work " is stored as "Work", and the length limit applies to the trimmed name.
    const QString name = nameValue.toString().trimmed();
    if (!nameValue.isString() || name.isEmpty() || name.size() > kMaxCategoryNameLength)
        return unprocessable(QStringLiteral("name must be a non-empty string of at most 100 characters"));
    // Names are compared exactly and case-sensitively within the account: "Work" blocks a second
    // "Work" or " Work ", but not "work". Other accounts may reuse the name.
    const bool taken = std::any_of(m_categories.cbegin(), m_categories.cend(), [&](const CategoryRecord &c) {
        return c.accountId == accountId && c.name == name;
    });
    if (taken)
        return DevHttp::error(StatusCode::Conflict, QStringLiteral("Category already exists"));

    // created_at is the server's current UTC time, unlike items, whose time comes from the client.
    CategoryRecord category{m_nextCategoryId++, accountId, name, QDateTime::currentDateTimeUtc()};
    m_categories.insert(category.id, category);
    return DevHttp::json(categoryJson(category), StatusCode::Created);
}

QHttpServerResponse DevItemRoutes::deleteCategory(qint64 accountId, const QString &id)
{
    const std::optional<qint64> number = idOf(id);
    // An unparsable id leaves the iterator at end(), joining the not-found path; another account's
    // category is answered the same way.
    const auto it = number ? m_categories.find(*number) : m_categories.end();
    if (it == m_categories.end() || it->accountId != accountId)
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("Category not found"));
    // Every item drops the id before the record is erased, so no item keeps a deleted category and
    // later item_count values stay right.
    for (Item &item : m_items)
        item.categoryIds.remove(it->id);
    m_categories.erase(it);
    return DevHttp::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Category deleted")}});
}

QHttpServerResponse DevItemRoutes::imageFile(const QString &key, const QString &name) const
{
    // Only these two names are served, and both return the same stored bytes.
    if (name != QLatin1String("image.png") && name != QLatin1String("thumbnail.png"))
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("File not found"));
    const auto item = std::find_if(m_items.cbegin(), m_items.cend(), [&](const Item &candidate) {
        // Non-image items have an empty fileKey, and the emptiness check keeps them from ever
        // matching.
        return !candidate.fileKey.isEmpty() && candidate.fileKey == key;
    });
    if (item == m_items.cend())
        return DevHttp::error(StatusCode::NotFound, QStringLiteral("File not found"));
    // The type is always image/png, whatever was uploaded; nosniff asks browsers to keep to that
    // declared type.
    QHttpServerResponse response(QByteArrayLiteral("image/png"), item->image);
    response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    return response;
}

QJsonObject DevItemRoutes::itemJson(const Item &item) const
{
    QJsonObject entry{{QStringLiteral("id"), item.id},
                      {QStringLiteral("content_type"), item.contentType},
                      {QStringLiteral("created_at"), serviceTime(item.createdAt)},
                      {QStringLiteral("is_bookmarked"), item.isBookmarked}};
    // Image entries carry content null and paths built from the random key, such as
    // "/files/<key>/image.png" and "/files/<key>/thumbnail.png", which imageFile answers without a
    // token. Only image entries carry original_deleted.
    if (item.contentType == QLatin1String("image")) {
        const QString folder = QStringLiteral("/files/") + item.fileKey;
        entry.insert(QStringLiteral("content"), QJsonValue::Null);
        entry.insert(QStringLiteral("file_path"), QString(folder + QStringLiteral("/image.png")));
        entry.insert(QStringLiteral("file_name"), QStringLiteral("image.png"));
        entry.insert(QStringLiteral("thumbnail"), QString(folder + QStringLiteral("/thumbnail.png")));
        entry.insert(QStringLiteral("original_deleted"), item.originalDeleted);
    } else {
        entry.insert(QStringLiteral("content"), item.content);
    }
    return entry;
}

QJsonObject DevItemRoutes::categoryJson(const CategoryRecord &category) const
{
    // Counted afresh on each call by scanning all items, so item_count follows filings and
    // deletions with no stored counter.
    const auto count = std::count_if(m_items.cbegin(), m_items.cend(), [&](const Item &item) {
        return item.accountId == category.accountId && item.categoryIds.contains(category.id);
    });
    return QJsonObject{{QStringLiteral("id"), category.id},
                       {QStringLiteral("name"), category.name},
                       {QStringLiteral("item_count"), qint64(count)},
                       {QStringLiteral("created_at"), serviceTime(category.createdAt)}};
}
