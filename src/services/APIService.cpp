/*
 * Turns each clipboard and category operation into one HTTP exchange. A public coroutine forms the
 * address through itemUrl and serviceUrl, builds a JSON or multipart body, and awaits send, which
 * asks createRequest for a request carrying a freshly read token. Accepted statuses are decoded by
 * the model types' fromJson; every other status goes to throwForStatus, whose flags decide which
 * operations report 401 or 409 as their own cases. The boundary generator and token provider are
 * the only state that changes after construction, and the constructor fills both.
 */
#include "services/APIService.h"

#include "core/AppConfig.h"
#include "core/Log.h"
#include "models/Bounds.h"
#include "models/Dates.h"
#include "models/JsonReader.h"
#include "services/AuthService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// One form field: the header line, a blank line, the value, CRLF.
void appendPart(QByteArray &body, const QByteArray &delimiter, const QByteArray &name, const QByteArray &value)
{
    // Each part opens with the "--boundary" CRLF delimiter, and the blank line after the header
    // separates it from the value, which is appended raw, without escaping.
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPatch = QByteArrayLiteral("PATCH");
const QByteArray kDelete = QByteArrayLiteral("DELETE");
const QByteArray kJsonType = QByteArrayLiteral("application/json");
// This reply limit is used by getOriginalImage only; every other request goes through send, which
// passes no limit from here.
constexpr qint64 kMaxOriginalReplyBytes = Bounds::kMaxOriginalBytes;

// A compact JSON object with one member.
QByteArray jsonBody(const QString &key, const QJsonValue &value)
{
    // For example, jsonBody("is_bookmarked", true) gives {"is_bookmarked":true}.
    return QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
}

QByteArray multipartType(const QString &boundary)
{
    return "multipart/form-data; boundary=" + boundary.toUtf8();
}

APIService::QueryItems pageQuery(int page, int pageSize)
{
    // For example, page 2 with size 50 gives page=2&page_size=50, always in that order and ahead
    // of any filter or search item.
    return {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("page_size"), QString::number(pageSize)}};
}

// The member "original_image" when the body is an object holding it as text.
std::optional<QString> originalImageOf(const QByteArray &body)
{
    // Invalid JSON or a non-object body yields an empty object here, so a missing member, a number
    // or null all end as nullopt rather than throwing.
    const QJsonValue image = QJsonDocument::fromJson(body).object().value(QStringLiteral("original_image"));
    if (!image.isString())
        return std::nullopt;
    return image.toString();
}

// What an unaccepted status becomes; -1 stands for a reply without an HTTP status.
[[noreturn]] void throwForStatus(int status, bool reportsUnauthorized = false, bool reportsConflict = false)
{
    // A 401 or 409 becomes its own case only when the caller sets the flag; otherwise it becomes
    // unknown(status) like any other status. A status of 0 or below is reported as unknown(-1).
    if (reportsUnauthorized && status == 401)
        throw APIError::unauthorized();
    if (reportsConflict && status == 409)
        throw APIError::conflict();
    throw APIError::unknown(status > 0 ? status : -1);
}

QString itemPath(const QString &id, const QString &suffix = {})
{
    // pathSegment percent-encodes the id, so "a/b" stays one segment: itemPath("a/b", "/content")
    // is "/clipboard/items/a%2Fb/content".
    return QStringLiteral("/clipboard/items/") + APIService::pathSegment(id) + suffix;
}

QByteArray textUploadBody(const QString &boundary, const QString &content, const QString &contentType,
                          const QString &deviceId, const QDateTime &createdAt)
{
    // Every part, the last included, ends with CRLF, and the closing delimiter adds "--" after the
    // boundary.
    const QByteArray delimiter = "--" + boundary.toUtf8() + "\r\n";
    QByteArray body;
    appendPart(body, delimiter, "content_type", contentType.toUtf8());
    appendPart(body, delimiter, "content", content.toUtf8());
    appendPart(body, delimiter, "device_id", deviceId.toUtf8());
    appendPart(body, delimiter, "created_at", Dates::toServiceText(createdAt).toUtf8());
    body += "--" + boundary.toUtf8() + "--\r\n";
    return body;
}

QByteArray imageUploadBody(const QString &boundary, const QByteArray &imageData, const QString &deviceId,
                           const QDateTime &createdAt)
{
    const QByteArray delimiter = "--" + boundary.toUtf8() + "\r\n";
    QByteArray body;
    // The type field is the fixed "image", and the file part always claims PNG, whatever bytes
    // imageData holds.
    appendPart(body, delimiter, "content_type", "image");
    appendPart(body, delimiter, "device_id", deviceId.toUtf8());
    appendPart(body, delimiter, "created_at", Dates::toServiceText(createdAt).toUtf8());
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n";
    body += "Content-Type: image/png\r\n\r\n";
    body += imageData;
    body += "\r\n";
    body += "--" + boundary.toUtf8() + "--\r\n";
    return body;
}

// The reply echoes the edited item, and with it clipboard text, so only its size is logged.
void logUpdateResponse(const QByteArray &body)
{
    zlog(u"API", QStringLiteral("updateItemContent response: %1 bytes").arg(body.size()));
}

// The list and search replies.
ClipboardListResponse decodePage(const QByteArray &body)
{
    return ClipboardListResponse::fromJson(JsonReader::parse(body));
}

QList<Category> decodeCategoriesLeniently(const QByteArray &body)
{
    // Two shapes are tried on one parsed value: first a bare array of categories, then, when that
    // throws DecodingError, the wrapped object. A body that is not JSON, or fits neither shape,
    // gives the empty list instead of an error.
    try {
        const QJsonValue value = JsonReader::parse(body);
        try {
            QList<Category> categories;
            for (const QJsonValue &element : JsonReader::asArray(value))
                categories.append(Category::fromJson(element));
            return categories;
        } catch (const DecodingError &) {
            return CategoriesResponse::fromJson(value).categories;
        }
    } catch (const DecodingError &) {
        return {};
    }
}

} // namespace


APIService::APIService(HttpClient &http, AuthService &auth, const AppConfig &config)
    : m_http(http)
    , m_auth(auth)
    , m_config(config)
{
    // Empty functions select the defaults: a new upper-case UUID for each boundary, and the
    // AuthService token.
    setBoundaryGenerator({});
    setTokenProvider({});
}

void APIService::setBoundaryGenerator(BoundaryGenerator generator)
{
    if (!generator)
        generator = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    m_boundaryGenerator = std::move(generator);
}

void APIService::setTokenProvider(TokenProvider provider)
{
    if (!provider)
        provider = [this] { return m_auth.getToken(); };
    m_tokenProvider = std::move(provider);
}

QString APIService::nextBoundary() const
{
    return m_boundaryGenerator();
}

QNetworkRequest APIService::createRequest(const QUrl &url) const
{
    QNetworkRequest request = m_http.jsonRequest(url);
    // The token provider runs again for every request, so a token stored or cleared after
    // construction affects the next call.
    HttpClient::authorize(request, m_tokenProvider());
    return request;
}

QUrl APIService::serviceUrl(const QString &baseUrl, const QString &path, const QueryItems &query)
{
    // StrictMode rejects malformed input, and the base must be absolute with a host and carry no
    // query or fragment, since the path and query are appended to it as text.
    const QUrl base(baseUrl, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment())
        throw InvalidAddressError(QStringLiteral("the API base URL is not a valid absolute URL: ") + baseUrl);
    if (!AppConfig::isAllowedServiceUrl(base, false))
        throw InvalidAddressError(QStringLiteral("the API base URL must use https (plain http only to loopback hosts): ")
                                  + baseUrl);

    QByteArray text = base.toEncoded();
    while (text.endsWith('/'))
        text.chop(1);
    text += path.toUtf8();
    for (qsizetype i = 0; i < query.size(); ++i) {
        // Names and values are encoded in full, so a search for "a&b c" is sent as
        // search=a%26b%20c and cannot split into extra items.
        text += i == 0 ? '?' : '&';
        text += QUrl::toPercentEncoding(query[i].first) + '=' + QUrl::toPercentEncoding(query[i].second);
    }
    // The joined text is parsed again strictly; a path holding characters that are not valid in an
    // encoded URL fails here.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        throw InvalidAddressError(QStringLiteral("no valid address for the path ") + path);
    return url;
}

QString APIService::pathSegment(const QString &id)
{
    // Empty and dot segments would name another resource once the path is normalised.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw InvalidAddressError(QStringLiteral("the id \"") + id + QStringLiteral("\" is not a usable path segment"));
    // toPercentEncoding keeps only unreserved ASCII as is, so the result is pure ASCII and
    // fromLatin1 loses nothing; a "/" becomes %2F.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl APIService::itemUrl(const QString &path, const QueryItems &query) const
{
    // The base is read from the configuration on every call, and a bad address throws before any
    // request exists.
    return serviceUrl(m_config.apiBaseUrl(), path, query);
}

QCoro::Task<HttpReply> APIService::send(QUrl url, QByteArray method, QByteArray body, QByteArray contentType)
{
    QNetworkRequest request = createRequest(url);
    // GET and DELETE pass no content type, so their requests get no Content-Type header from here.
    if (!contentType.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Content-Type"), contentType);
    co_return co_await m_http.send(request, method, body);
}

// In the coroutines below, every co_await expression uses named values only: gcc 12 cannot
// lift string-literal temporaries into a coroutine frame.

QCoro::Task<ClipboardListResponse> APIService::getClipboardItems(int page, int pageSize, QString category)
{
    QueryItems query = pageQuery(page, pageSize);
    // For example, "bookmarked" gives page=1&page_size=20&bookmarked_only=true, "work" gives
    // …&category=work, and "all" gives only the paging.
    if (category == QLatin1String("bookmarked"))
        query.append({QStringLiteral("bookmarked_only"), QStringLiteral("true")});
    else if (category != QLatin1String("all"))
        query.append({QStringLiteral("category"), category});
    const QUrl url = itemUrl(QStringLiteral("/clipboard/items"), query);

    const HttpReply reply = co_await send(url, kGet);
    if (reply.status != 200)
        throwForStatus(reply.status, true);
    co_return decodePage(reply.body);
}

QCoro::Task<ClipboardListResponse> APIService::searchItems(QString query, int page, int pageSize)
{
    QueryItems items = pageQuery(page, pageSize);
    items.append({QStringLiteral("search"), query});
    const QUrl url = itemUrl(QStringLiteral("/clipboard/items"), items);

    const HttpReply reply = co_await send(url, kGet);
    if (reply.status != 200)
        throwForStatus(reply.status);
    co_return decodePage(reply.body);
}

QCoro::Task<ClipboardEntry> APIService::uploadTextItem(QString content, QString contentType, QString deviceId,
                                                       QDateTime createdAt)
{
    // One boundary serves both the body and the Content-Type header built in upload, and the body
    // is fully assembled before upload is called.
    const QString boundary = nextBoundary();
    return upload(textUploadBody(boundary, content, contentType, deviceId, createdAt), boundary);
}

QCoro::Task<ClipboardEntry> APIService::uploadImageItem(QByteArray imageData, QString deviceId, QDateTime createdAt)
{
    const QString boundary = nextBoundary();
    return upload(imageUploadBody(boundary, imageData, deviceId, createdAt), boundary);
}

QCoro::Task<ClipboardEntry> APIService::upload(QByteArray body, QString boundary)
{
    const QUrl url = itemUrl(QStringLiteral("/clipboard/items"));
    const QByteArray contentType = multipartType(boundary);

    const HttpReply reply = co_await send(url, kPost, body, contentType);
    // Both 200 and 201 are accepted; only here does 409 map to conflict, while 401 stays
    // unknown(401).
    if (reply.status != 200 && reply.status != 201)
        throwForStatus(reply.status, false, true);
    co_return ClipboardEntry::fromJson(JsonReader::parse(reply.body));
}

QCoro::Task<void> APIService::deleteItem(QString id)
{
    const QUrl url = itemUrl(itemPath(id));

    const HttpReply reply = co_await send(url, kDelete);
    if (reply.status != 200)
        throwForStatus(reply.status);
}

QCoro::Task<void> APIService::updateItemContent(QString id, QString content)
{
    const QUrl url = itemUrl(itemPath(id, QStringLiteral("/content")));
    const QByteArray body = jsonBody(QStringLiteral("content"), content);

    const HttpReply reply = co_await send(url, kPatch, body, kJsonType);
    if (reply.status != 200)
        throwForStatus(reply.status);
    // This is reached only for status 200; the body is not decoded, just measured.
    logUpdateResponse(reply.body);
}

QCoro::Task<void> APIService::toggleBookmark(QString id, bool isBookmarked)
{
    const QUrl url = itemUrl(itemPath(id, QStringLiteral("/bookmark")));
    const QByteArray body = jsonBody(QStringLiteral("is_bookmarked"), isBookmarked);

    const HttpReply reply = co_await send(url, kPatch, body, kJsonType);
    if (reply.status != 200)
        throwForStatus(reply.status);
}

QCoro::Task<std::optional<QString>> APIService::getOriginalImage(QString id)
{
    const QUrl url = itemUrl(itemPath(id, QStringLiteral("/original")));

    // A full-size picture as Base64 is far larger than any list reply: a screenshot of a large
    // screen is tens of megabytes. It gets a bound of its own, above what the decoder accepts.
    const QNetworkRequest request = createRequest(url);
    const QByteArray noBody;
    // m_http.send is called directly, not through send, so the larger limit can be passed; no
    // Content-Type is set.
    const HttpReply reply = co_await m_http.send(request, kGet, noBody, kMaxOriginalReplyBytes);
    if (reply.status != 200)
        throwForStatus(reply.status);
    co_return originalImageOf(reply.body);
}

QCoro::Task<QList<Category>> APIService::getCategories()
{
    const QUrl url = itemUrl(QStringLiteral("/categories"));

    const HttpReply reply = co_await send(url, kGet);
    // 404 is checked first and gives an empty list, not unknown(404).
    if (reply.status == 404)
        co_return QList<Category>();
    if (reply.status != 200)
        throwForStatus(reply.status);
    co_return decodeCategoriesLeniently(reply.body);
}

QCoro::Task<Category> APIService::createCategory(QString name)
{
    const QUrl url = itemUrl(QStringLiteral("/categories"));
    const QByteArray body = jsonBody(QStringLiteral("name"), name);

    const HttpReply reply = co_await send(url, kPost, body, kJsonType);
    if (reply.status != 200 && reply.status != 201)
        throwForStatus(reply.status);
    // Unlike in getCategories, a 200 body that does not decode throws DecodingError from here; a
    // 409 stays unknown(409).
    co_return Category::fromJson(JsonReader::parse(reply.body));
}

QCoro::Task<void> APIService::deleteCategory(QString id)
{
    // This uses pathSegment directly, as itemPath forms only item addresses; ".." or an empty id
    // throws before sending.
    const QUrl url = itemUrl(QStringLiteral("/categories/") + pathSegment(id));

    const HttpReply reply = co_await send(url, kDelete);
    if (reply.status != 200)
        throwForStatus(reply.status);
}
