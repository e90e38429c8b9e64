/*
 * Exercises the item and category HTTP routes of DevService end to end. Each test starts a fresh
 * service with two accounts, sends real requests through the shared HTTP client, and checks
 * statuses, JSON bodies and the store's state. Upload bodies are hand-built multipart forms from
 * the helpers below, so tests can also send deliberately broken ones. call() is the single path
 * every request takes; callAs() and upload() only add a token or read back the new id. Besides
 * replies, the tests read the routes' request log, forced statuses, fault settings and the store's
 * change signals, all of which belong to the service object that init() builds anew.
 */
#include "DevService.h"
#include "services/HttpClient.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using TestSupport::await;
using Route = DevItemRoutes::Route;

namespace {

// Every multipart body and kFormType share this boundary; the "another boundary" row relies on the
// form still using it while the header names a different one.
const QByteArray kBoundary = "XBOUNDARYX";
const QByteArray kFormType = "multipart/form-data; boundary=" + kBoundary;
const QByteArray kJsonType = "application/json";
// Bytes sent as the file part of image uploads; duplicate detection, served files and the base64
// original are all checked against exactly these 19 bytes.
const QByteArray kPng("\x89PNG\r\n\x1a\nimage-bytes", 19);

// One form field; isFile adds a fixed filename and image/png type, which is what comes back as
// file_name in imageFilesAndOriginalsAreServed.
struct FormPart {
    QByteArray name;
    QByteArray value;
    bool isFile = false;
};

// Builds a multipart/form-data body by hand, in part order: each part is the dash-boundary line, a
// Content-Disposition header, a blank line, the value and CRLF. Names and values are not escaped,
// so they must not contain quotes or the boundary.
QByteArray form(const QList<FormPart> &parts)
{
    QByteArray body;
    for (const FormPart &part : parts) {
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.isFile)
            body += "; filename=\"image.png\"\r\nContent-Type: image/png";
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    // The closing delimiter "--XBOUNDARYX--\r\n" is 16 bytes; chopping 14 off the end leaves only
    // its leading "--", which one refused row relies on.
    return body + "--" + kBoundary + "--\r\n";
}

// A complete, valid text upload; the device id can be overridden to show that the device plays no
// part in duplicate detection, or to check the id carried by itemCreated.
QByteArray textForm(const QByteArray &content, const QByteArray &deviceId = "linux-a")
{
    return form({{"content_type", "text"}, {"content", content}, {"device_id", deviceId},
                 {"created_at", "2025-03-04T05:06:07.089Z"}});
}

// A valid image upload with no content field; the image goes only in the file part.
QByteArray imageForm(const QByteArray &bytes)
{
    return form({{"content_type", "image"}, {"device_id", "linux-a"}, {"created_at", "2025-03-04T05:06:07.089Z"},
                 {"file", bytes, true}});
}

// A body that isn't JSON, or is a JSON array, yields an empty object, so lookups on it give
// undefined values instead of failing.
QJsonObject objectOf(const HttpReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

// Keeps reply order, so comparisons also check sorting; an error reply or a missing items array
// gives an empty list.
QStringList contentsOf(const HttpReply &reply)
{
    QStringList contents;
    for (const QJsonValue &item : objectOf(reply).value(QStringLiteral("items")).toArray())
        contents << item.toObject().value(QStringLiteral("content")).toString();
    return contents;
}

} // namespace

class DevItemRoutesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void badInputIsRefused_data();
    void badInputIsRefused();
    void accountsNeverSeeEachOthersItems();
    void pagesAreNewestFirst();
    void filtersAndSearch();
    void duplicatesArePerAccountAndContent();
    void imageFilesAndOriginalsAreServed();
    void everyChangeIsAnnounced();
    void forcedStatusAppliesToTheNextReplyOnly();
    void uploadFaultsFailTheirShare_data();
    void uploadFaultsFailTheirShare();

private:
    HttpReply call(const QByteArray &method, const QString &target, const QByteArray &body = {},
                   const QByteArray &contentType = {}, const std::optional<QString> &token = std::nullopt);
    HttpReply callAs(const QString &token, const QByteArray &method, const QString &target,
                     const QByteArray &body = {}, const QByteArray &contentType = {})
    {
        return call(method, target, body, contentType, token);
    }
    QString upload(const QByteArray &formBody, const QString &token);

    std::unique_ptr<DevService> m_service;
    QString m_tokenA;
    // Token of a second account, used only to show that account A's data stays out of its reach.
    QString m_tokenB;
    // Kept for itemCount checks; account B needs only its token.
    qint64 m_accountA = 0;
};

// Runs before each test. start() returning 0 counts as failure; the two accounts and their tokens
// are then created through the store directly.
void DevItemRoutesTest::init()
{
    m_service = std::make_unique<DevService>();
    QVERIFY(m_service->start() != 0);
    DevStore &store = m_service->store();
    m_accountA = store.createAccount(QStringLiteral("a@example.com"), QStringLiteral("pw")).id;
    m_tokenA = store.issueToken(m_accountA);
    m_tokenB = store.issueToken(store.createAccount(QStringLiteral("b@example.com"), QStringLiteral("pw")).id);
}

// Destroying the service after each test keeps items, categories, forced statuses and fault
// settings from carrying into the next one.
void DevItemRoutesTest::cleanup()
{
    m_service.reset();
}

HttpReply DevItemRoutesTest::call(const QByteArray &method, const QString &target, const QByteArray &body,
                                  const QByteArray &contentType, const std::optional<QString> &token)
{
    // QUrl::fromEncoded keeps the target's percent escapes as written, so %2F, %20 and %2B reach
    // the server encoded rather than being decoded or escaped again on the client.
    QNetworkRequest request =
        TestSupport::services().http().jsonRequest(QUrl::fromEncoded(m_service->apiBaseUrl().toLatin1() + target.toLatin1()));
    HttpClient::authorize(request, token);
    // Only set when given, so each request chooses its own type and the JSON-versus-form mismatch
    // rows can be built.
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    // Blocks until the reply arrives; a broken connection surfaces as a TransportError thrown out
    // of this call, which uploadFaultsFailTheirShare catches.
    return await(TestSupport::services().http().send(request, method, body));
}

// Returns the new item's id as a decimal string, or an empty string for any status other than 201,
// so callers only need isEmpty() to assert success.
QString DevItemRoutesTest::upload(const QByteArray &formBody, const QString &token)
{
    const HttpReply reply = callAs(token, "POST", QStringLiteral("/clipboard/items"), formBody, kFormType);
    if (reply.status != 201)
        return {};
    return QString::number(objectOf(reply).value(QStringLiteral("id")).toInteger());
}

// Each row is one refused request. A missing token gives 401; a body that can't be read in the
// expected format (wrong content type, broken JSON, a JSON array, a malformed form) gives 400; one
// that parses but has a wrong or missing value gives 422; unknown, non-numeric or unsuitable ids
// give 404.
void DevItemRoutesTest::badInputIsRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target"); // "<id>" stands for an item of the signed-in account
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // false sends no token at all.
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");

    const QString items = QStringLiteral("/clipboard/items");
    QTest::newRow("list without token") << QByteArray("GET") << items << QByteArray() << QByteArray() << false << 401;
    QTest::newRow("upload without token") << QByteArray("POST") << items << kFormType << textForm("x") << false << 401;
    QTest::newRow("categories without token") << QByteArray("GET") << "/categories" << QByteArray() << QByteArray()
                                              << false << 401;
    // Pages count from 1, so 0 is out of range rather than the first page.
    QTest::newRow("page 0") << QByteArray("GET") << items + u"?page=0" << QByteArray() << QByteArray() << true << 422;
    QTest::newRow("page not a number") << QByteArray("GET") << items + u"?page=two" << QByteArray() << QByteArray()
                                       << true << 422;
    QTest::newRow("page size too large") << QByteArray("GET") << items + u"?page_size=100000" << QByteArray()
                                         << QByteArray() << true << 422;
    QTest::newRow("bookmarked_only not a flag") << QByteArray("GET") << items + u"?bookmarked_only=maybe"
                                                << QByteArray() << QByteArray() << true << 422;
    QTest::newRow("upload as JSON") << QByteArray("POST") << items << kJsonType << QByteArray("{}") << true << 400;
    // Only the closing delimiter's leading "--" remains, so the form never ends.
    QTest::newRow("upload without closing delimiter")
        << QByteArray("POST") << items << kFormType << textForm("x").chopped(14) << true << 400;
    // The lone part's header carries no name parameter.
    QTest::newRow("upload with a nameless part")
        << QByteArray("POST") << items << kFormType
        << QByteArray("--" + kBoundary + "\r\nContent-Disposition: form-data\r\n\r\nx\r\n--" + kBoundary + "--\r\n")
        << true << 400;
    // The body still uses XBOUNDARYX while the header announces OTHER, so the announced delimiter
    // never appears.
    QTest::newRow("upload with another boundary") << QByteArray("POST") << items
                                                  << QByteArray("multipart/form-data; boundary=OTHER") << textForm("x")
                                                  << true << 400;
    QTest::newRow("upload of an unknown type")
        << QByteArray("POST") << items << kFormType
        << form({{"content_type", "video"}, {"content", "x"}, {"device_id", "d"}, {"created_at", "2025-01-01T00:00:00Z"}})
        << true << 422;
    QTest::newRow("text upload without content")
        << QByteArray("POST") << items << kFormType
        << form({{"content_type", "text"}, {"device_id", "d"}, {"created_at", "2025-01-01T00:00:00Z"}}) << true << 422;
    QTest::newRow("upload with an unreadable date")
        << QByteArray("POST") << items << kFormType
        << form({{"content_type", "text"}, {"content", "x"}, {"device_id", "d"}, {"created_at", "yesterday"}}) << true
        << 422;
    QTest::newRow("image upload without file")
        << QByteArray("POST") << items << kFormType
        << form({{"content_type", "image"}, {"device_id", "d"}, {"created_at", "2025-01-01T00:00:00Z"}}) << true << 422;
    // Form-encoded text under a JSON type is unreadable, hence 400; the next row's number where a
    // string belongs parses and is refused with 422.
    QTest::newRow("content edit, not JSON") << QByteArray("PATCH") << items + u"/<id>/content" << kJsonType
                                            << QByteArray("content=x") << true << 400;
    QTest::newRow("content edit, number") << QByteArray("PATCH") << items + u"/<id>/content" << kJsonType
                                          << QByteArray(R"({"content":5})") << true << 422;
    QTest::newRow("bookmark as text") << QByteArray("PATCH") << items + u"/<id>/bookmark" << kJsonType
                                      << QByteArray(R"({"is_bookmarked":"true"})") << true << 422;
    // Valid JSON but not an object, so it is treated as unreadable (400) rather than as a wrong
    // value.
    QTest::newRow("bookmark, JSON array") << QByteArray("PATCH") << items + u"/<id>/bookmark" << kJsonType
                                          << QByteArray("[true]") << true << 400;
    QTest::newRow("content edit of a missing item") << QByteArray("PATCH") << items + u"/999/content" << kJsonType
                                                    << QByteArray(R"({"content":"x"})") << true << 404;
    QTest::newRow("delete of a non-numeric id") << QByteArray("DELETE") << items + u"/abc" << QByteArray()
                                                << QByteArray() << true << 404;
    // The escape is sent as written, and the route answers 404 for this id as for any non-numeric
    // one.
    QTest::newRow("delete of an id with an encoded slash") << QByteArray("DELETE") << items + u"/1%2F2"
                                                           << QByteArray() << QByteArray() << true << 404;
    // The item exists, but text items have no original image.
    QTest::newRow("original of a text item") << QByteArray("GET") << items + u"/<id>/original" << QByteArray()
                                             << QByteArray() << true << 404;
    // A name made only of spaces counts as missing.
    QTest::newRow("category without name") << QByteArray("POST") << "/categories" << kJsonType
                                           << QByteArray(R"({"name":"  "})") << true << 422;
    QTest::newRow("category name a number") << QByteArray("POST") << "/categories" << kJsonType
                                            << QByteArray(R"({"name":3})") << true << 422;
    QTest::newRow("category, broken JSON") << QByteArray("POST") << "/categories" << kJsonType
                                           << QByteArray(R"({"name":)") << true << 400;
    QTest::newRow("delete of a missing category") << QByteArray("DELETE") << "/categories/999" << QByteArray()
                                                  << QByteArray() << true << 404;
    // Sent without a token and still 404, not 401: file paths are fetched unsigned, as
    // imageFilesAndOriginalsAreServed also does.
    QTest::newRow("file of an unknown key") << QByteArray("GET") << "/files/0123/image.png" << QByteArray()
                                            << QByteArray() << false << 404;
}

void DevItemRoutesTest::badInputIsRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, signedIn);
    QFETCH(int, status);

    // Every row, signed in or not, first stores one real item, so "<id>" targets resolve to an
    // existing item of account A and the final count has a baseline of 1.
    const QString id = upload(textForm("existing"), m_tokenA);
    QVERIFY(!id.isEmpty());
    target.replace(QStringLiteral("<id>"), id);
    const HttpReply reply = call(method, target, body, contentType,
                                 signedIn ? std::optional<QString>(m_tokenA) : std::nullopt);
    QCOMPARE(reply.status, status);
    // Every refusal, whatever its status, must carry a string detail field; a non-JSON body
    // becomes an empty object and fails here.
    QVERIFY(objectOf(reply).value(QStringLiteral("detail")).isString());
    QCOMPARE(m_service->itemRoutes().itemCount(m_accountA), 1); // nothing stored, nothing removed
}

void DevItemRoutesTest::accountsNeverSeeEachOthersItems()
{
    const QString id = upload(textForm("secret of a"), m_tokenA);
    QVERIFY(!id.isEmpty());
    const HttpReply created = callAs(m_tokenA, "POST", QStringLiteral("/categories"), R"({"name":"A's"})", kJsonType);
    QCOMPARE(created.status, 201);
    const QString categoryId = QString::number(objectOf(created).value(QStringLiteral("id")).toInteger());

    // Account B gets empty listings and search results and an empty categories array. Every route
    // aimed at A's item or category answers 404, so foreign ids look the same as missing ones.
    QVERIFY(contentsOf(callAs(m_tokenB, "GET", QStringLiteral("/clipboard/items"))).isEmpty());
    QVERIFY(contentsOf(callAs(m_tokenB, "GET", QStringLiteral("/clipboard/items?search=secret"))).isEmpty());
    QCOMPARE(callAs(m_tokenB, "GET", QStringLiteral("/categories")).body, QByteArray("[]"));
    const QString item = QStringLiteral("/clipboard/items/") + id;
    QCOMPARE(callAs(m_tokenB, "PATCH", item + u"/content", R"({"content":"mine"})", kJsonType).status, 404);
    QCOMPARE(callAs(m_tokenB, "PATCH", item + u"/bookmark", R"({"is_bookmarked":true})", kJsonType).status, 404);
    QCOMPARE(callAs(m_tokenB, "GET", item + u"/original").status, 404);
    QCOMPARE(callAs(m_tokenB, "DELETE", item).status, 404);
    QCOMPARE(callAs(m_tokenB, "DELETE", QStringLiteral("/categories/") + categoryId).status, 404);

    // The same text is no duplicate in another account.
    QVERIFY(!upload(textForm("secret of a"), m_tokenB).isEmpty());
    // A's listing still holds only its own item, so B's identical upload landed in B's account.
    QCOMPARE(contentsOf(callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items"))), QStringList{QStringLiteral("secret of a")});
    QCOMPARE(callAs(m_tokenA, "GET", QStringLiteral("/categories")).status, 200);
}

void DevItemRoutesTest::pagesAreNewestFirst()
{
    // Five items whose created_at values are one day apart, in upload order; the listing must sort
    // by that time, newest first, putting item 5 on top.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray when = "2025-01-0" + QByteArray::number(i) + "T00:00:00.000Z";
        QVERIFY(!upload(form({{"content_type", "text"}, {"content", "item " + QByteArray::number(i)},
                              {"device_id", "d"}, {"created_at", when}}),
                        m_tokenA)
                     .isEmpty());
    }
    // Two per page over five items: page 1 holds items 5 and 4, page 2 holds 3 and 2, page 3 only
    // item 1. So has_more is true on page 1 and false on page 3.
    const HttpReply first = callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items?page=1&page_size=2"));
    QCOMPARE(contentsOf(first), (QStringList{QStringLiteral("item 5"), QStringLiteral("item 4")}));
    QCOMPARE(objectOf(first).value(QStringLiteral("total")).toInt(), 5);
    QCOMPARE(objectOf(first).value(QStringLiteral("page")).toInt(), 1);
    QCOMPARE(objectOf(first).value(QStringLiteral("page_size")).toInt(), 2);
    QCOMPARE(objectOf(first).value(QStringLiteral("has_more")).toBool(), true);

    const HttpReply last = callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items?page=3&page_size=2"));
    QCOMPARE(contentsOf(last), QStringList{QStringLiteral("item 1")});
    QCOMPARE(objectOf(last).value(QStringLiteral("has_more")).toBool(), false);
    // A page past the end is not an error: it comes back empty with total still 5.
    const HttpReply beyond = callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items?page=9&page_size=2"));
    QVERIFY(contentsOf(beyond).isEmpty());
    QCOMPARE(objectOf(beyond).value(QStringLiteral("total")).toInt(), 5);
}

void DevItemRoutesTest::filtersAndSearch()
{
    const QString plus = upload(textForm("C++ & Qt"), m_tokenA);
    const QString plain = upload(textForm("plain words"), m_tokenA);
    QVERIFY(!plus.isEmpty() && !plain.isEmpty());
    // Only plain is bookmarked and only plus goes into the category, so each filter below must
    // pick exactly one item.
    QCOMPARE(callAs(m_tokenA, "PATCH", QStringLiteral("/clipboard/items/") + plain + u"/bookmark",
                    R"({"is_bookmarked":true})", kJsonType)
                 .status,
             200);
    const HttpReply created = callAs(m_tokenA, "POST", QStringLiteral("/categories"), R"({"name":"Work Notes"})",
                                     kJsonType);
    const QString work = QString::number(objectOf(created).value(QStringLiteral("id")).toInteger());
    // The item is placed in the category through DevItemRoutes directly, using the decimal id
    // strings read from the replies.
    QVERIFY(m_service->itemRoutes().addToCategory(plus, work));
    // Category names are unique per account: a second "Work Notes" is refused with 409.
    QCOMPARE(callAs(m_tokenA, "POST", QStringLiteral("/categories"), R"({"name":"Work Notes"})", kJsonType).status,
             409);

    const auto list = [this](const QString &query) {
        return contentsOf(callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items?") + query));
    };
    QCOMPARE(list(QStringLiteral("bookmarked_only=true")), QStringList{QStringLiteral("plain words")});
    // The category filter matches by name, with %20 decoding to the space; categories that hold
    // nothing or don't exist both give empty lists rather than errors.
    QCOMPARE(list(QStringLiteral("category=Work%20Notes")), QStringList{QStringLiteral("C++ & Qt")});
    QVERIFY(list(QStringLiteral("category=drafts")).isEmpty());
    QVERIFY(list(QStringLiteral("category=Nowhere")).isEmpty());
    // The query decodes to "c++ &". The escapes stop + from being read as a space and & as a
    // parameter separator. The lowercase c still matching shows that search ignores case, as WORDS
    // does below.
    QCOMPARE(list(QStringLiteral("search=c%2B%2B%20%26")), QStringList{QStringLiteral("C++ & Qt")});
    QCOMPARE(list(QStringLiteral("search=WORDS")), QStringList{QStringLiteral("plain words")});

    const QJsonArray categories = QJsonDocument::fromJson(callAs(m_tokenA, "GET", QStringLiteral("/categories")).body).array();
    QCOMPARE(categories.size(), 1);
    // item_count is 1: only plus was placed in the category.
    QCOMPARE(categories[0].toObject().value(QStringLiteral("item_count")).toInt(), 1);
    // After the category is deleted, filtering by its name returns nothing.
    QCOMPARE(callAs(m_tokenA, "DELETE", QStringLiteral("/categories/") + work).status, 200);
    QVERIFY(list(QStringLiteral("category=Work%20Notes")).isEmpty());
}

void DevItemRoutesTest::duplicatesArePerAccountAndContent()
{
    const QString text = upload(textForm("same"), m_tokenA);
    QVERIFY(!text.isEmpty());
    // The same text from another device is still a duplicate (409): identity is account plus
    // content, not device.
    QCOMPARE(callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"), textForm("same", "linux-b"), kFormType).status,
             409);
    QVERIFY(!upload(imageForm(kPng), m_tokenA).isEmpty());
    // Images are compared by their bytes: the same bytes are refused, and one extra byte makes a
    // new item.
    QCOMPARE(callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"), imageForm(kPng), kFormType).status, 409);
    QVERIFY(!upload(imageForm(kPng + "x"), m_tokenA).isEmpty());

    // Deleting the text frees its content, so the same text can be uploaded again.
    QCOMPARE(callAs(m_tokenA, "DELETE", QStringLiteral("/clipboard/items/") + text).status, 200);
    QVERIFY(!upload(textForm("same"), m_tokenA).isEmpty());
}

void DevItemRoutesTest::imageFilesAndOriginalsAreServed()
{
    const HttpReply uploaded = callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"), imageForm(kPng), kFormType);
    QCOMPARE(uploaded.status, 201);
    const QJsonObject entry = objectOf(uploaded);
    QCOMPARE(entry.value(QStringLiteral("content_type")).toString(), QStringLiteral("image"));
    QCOMPARE(entry.value(QStringLiteral("file_name")).toString(), QStringLiteral("image.png"));

    // Fetched as the history card does: the API base URL plus the server path, no token.
    for (const char *key : {"thumbnail", "file_path"}) {
        const QString path = entry.value(QString::fromLatin1(key)).toString();
        QVERIFY2(path.startsWith(u"/files/"), qPrintable(path));
        const HttpReply file = call("GET", path);
        QCOMPARE(file.status, 200);
        // The thumbnail is not a resized copy here: both paths serve exactly the uploaded bytes.
        QCOMPARE(file.body, kPng);
    }

    const QString id = QString::number(entry.value(QStringLiteral("id")).toInteger());
    const HttpReply original = callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items/") + id + u"/original");
    QCOMPARE(original.status, 200);
    // The original comes back base64-encoded inside JSON, not as raw bytes.
    QCOMPARE(objectOf(original).value(QStringLiteral("original_image")).toString(), QString::fromLatin1(kPng.toBase64()));
    // Only text items can have their content edited; for an image the edit is refused with 422.
    QCOMPARE(callAs(m_tokenA, "PATCH", QStringLiteral("/clipboard/items/") + id + u"/content", R"({"content":"x"})",
                    kJsonType)
                 .status,
             422);

    QCOMPARE(callAs(m_tokenA, "DELETE", QStringLiteral("/clipboard/items/") + id).status, 200);
    // Deleting the item also removes its served file, so the same path now answers 404.
    QCOMPARE(call("GET", entry.value(QStringLiteral("thumbnail")).toString()).status, 404);
}

void DevItemRoutesTest::everyChangeIsAnnounced()
{
    DevStore &store = m_service->store();
    // The spies attach to the store, not to the routes, so they see changes whichever route caused
    // them.
    QSignalSpy created(&store, &DevStore::itemCreated);
    QSignalSpy updated(&store, &DevStore::itemUpdated);
    QSignalSpy deleted(&store, &DevStore::itemDeleted);

    const QString id = upload(textForm("announced", "linux-origin"), m_tokenA);
    QCOMPARE(created.size(), 1);
    // itemCreated carries account id, acting token, device id and entry JSON, in that order; the
    // device id comes from the form's device_id field.
    QCOMPARE(created[0][0].toLongLong(), m_accountA);
    QCOMPARE(created[0][1].toString(), m_tokenA);
    QCOMPARE(created[0][2].toString(), QStringLiteral("linux-origin"));
    QCOMPARE(created[0][3].value<QJsonObject>().value(QStringLiteral("content")).toString(), QStringLiteral("announced"));

    const QString item = QStringLiteral("/clipboard/items/") + id;
    QCOMPARE(callAs(m_tokenA, "PATCH", item + u"/content", R"({"content":"changed"})", kJsonType).status, 200);
    QCOMPARE(callAs(m_tokenA, "PATCH", item + u"/bookmark", R"({"is_bookmarked":true})", kJsonType).status, 200);
    // One itemUpdated per successful PATCH, in request order, with the token at index 1 and the
    // full updated entry at index 2.
    QCOMPARE(updated.size(), 2);
    QCOMPARE(updated[0][1].toString(), m_tokenA);
    QCOMPARE(updated[0][2].value<QJsonObject>().value(QStringLiteral("content")).toString(), QStringLiteral("changed"));
    QCOMPARE(updated[1][2].value<QJsonObject>().value(QStringLiteral("is_bookmarked")).toBool(), true);

    QCOMPARE(callAs(m_tokenA, "DELETE", item).status, 200);
    QCOMPARE(deleted.size(), 1);
    // itemDeleted carries the item id as a string at index 2.
    QCOMPARE(deleted[0][2].toString(), id);

    // Refused requests announce nothing.
    callAs(m_tokenB, "DELETE", item);
    callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"), "garbage", kFormType);
    // 1 created, 2 updated and 1 deleted: B's 404 delete and the unparsable upload add nothing.
    QCOMPARE(created.size() + updated.size() + deleted.size(), 4);
}

void DevItemRoutesTest::forcedStatusAppliesToTheNextReplyOnly()
{
    DevItemRoutes &routes = m_service->itemRoutes();
    // Forced statuses queue per route and are used in order, one per request: 500, then 409, then
    // 200.
    routes.forceNextStatus(Route::UploadItem, 500);
    routes.forceNextStatus(Route::UploadItem, 409);
    routes.forceNextStatus(Route::UploadItem, 200);
    const auto post = [this] {
        return callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"), textForm("forced"), kFormType).status;
    };
    QCOMPARE(post(), 500);
    QCOMPARE(post(), 409);
    // Neither forced failure stored the item.
    QCOMPARE(routes.itemCount(m_accountA), 0); // a forced failure stores nothing
    QCOMPARE(post(), 200);                     // a forced success does the work
    QCOMPARE(routes.itemCount(m_accountA), 1);
    QCOMPARE(post(), 409); // the real answer again: a duplicate

    // A forced 401 on the listing applies to one request only; the next listing is answered
    // normally.
    routes.forceNextStatus(Route::ListItems, 401);
    QCOMPARE(callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items")).status, 401);
    QCOMPARE(callAs(m_tokenA, "GET", QStringLiteral("/clipboard/items")).status, 200);
    // Four uploads and two listings: forced replies are recorded like real ones.
    QCOMPARE(routes.requests().size(), 6);
    // Recorded targets are paths relative to the API base URL.
    QCOMPARE(routes.lastRequest().target(), QStringLiteral("/clipboard/items"));
}

void DevItemRoutesTest::uploadFaultsFailTheirShare_data()
{
    QTest::addColumn<double>("serverErrors");
    QTest::addColumn<double>("dropped");
    QTest::addColumn<int>("minStored"); // of 40 uploads
    QTest::addColumn<int>("maxStored");
    QTest::newRow("no faults") << 0.0 << 0.0 << 40 << 40;
    QTest::newRow("every upload answered 500") << 1.0 << 0.0 << 0 << 0;
    QTest::newRow("every connection dropped") << 0.0 << 1.0 << 0 << 0;
    // With a quarter of each, about half of the 40 (around 20) are expected to be stored; 8 to 32
    // leaves wide room around that.
    QTest::newRow("a quarter of each") << 0.25 << 0.25 << 8 << 32;
}

void DevItemRoutesTest::uploadFaultsFailTheirShare()
{
    QFETCH(double, serverErrors);
    QFETCH(double, dropped);
    QFETCH(int, minStored);
    QFETCH(int, maxStored);
    // Faults are set before any upload, so each of the 40 is exposed to them.
    m_service->itemRoutes().setUploadFaults({serverErrors, dropped, 7});
    int stored = 0, answered500 = 0, broken = 0;
    // Each upload has distinct content, so none is refused as a duplicate. Every outcome must be
    // 201, 500 or a TransportError, as the sum check below demands.
    for (int i = 0; i < 40; ++i) {
        try {
            const int status = callAs(m_tokenA, "POST", QStringLiteral("/clipboard/items"),
                                      textForm("fault " + QByteArray::number(i)), kFormType)
                                   .status;
            stored += status == 201;
            answered500 += status == 500;
        } catch (const TransportError &) {
            ++broken; // no answer: the connection went away
        }
    }
    QCOMPARE(stored + answered500 + broken, 40);
    QVERIFY2(stored >= minStored && stored <= maxStored, qPrintable(QString::number(stored)));
    QCOMPARE(m_service->itemRoutes().itemCount(m_accountA), stored); // a fault stores nothing
    // These compare booleans: a fault kind must show up at least once exactly when its share is
    // non-zero, so at 0.25 over 40 uploads both kinds must appear.
    QCOMPARE(answered500 > 0, serverErrors > 0);
    QCOMPARE(broken > 0, dropped > 0);
    // every one arrived and was recorded; the client sends a request again once when its kept-alive
    // connection was reset under it, so a dropped one may arrive twice
    QVERIFY(m_service->itemRoutes().requests().size() >= 40);
}

ZELMIO_TEST_MAIN(DevItemRoutesTest)
#include "tst_devitemroutes.moc"
