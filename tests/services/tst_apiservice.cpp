/*
 * Exercises the app's HTTP client, APIService, against three loopback servers: the dev service,
 * which answers like the real backend and records each request it gets; CannedServer, which
 * returns one chosen status and body; and GarbageServer, which replies with bytes that are not
 * HTTP. Each test points the shared config at one server, saves or clears the token through the
 * auth service, runs an operation (usually through outcomeOf), and then checks either the outcome
 * string or the request the dev service recorded. init and cleanup reset the base URL, token,
 * recording and multipart boundary generator, so no test depends on the ones before it.
 */
#include "core/AppConfig.h"
#include "models/Bounds.h"
#include "DevService.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

using TestSupport::await;

namespace {

// The boundary has the upper-case UUID shape that boundaryIsAFreshUpperCaseUuid requires of
// generated boundaries, so the byte-exact tests use a value the client could really produce.
const QString kBoundary = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
// The time is in UTC with milliseconds, so the created_at form field the byte-exact tests expect
// carries a fractional part and a trailing Z.
const QDateTime kCreatedAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

// A loopback HTTP server that answers every request with one configured status and body, for
// replies the dev service never gives (odd bodies, arbitrary statuses).
class CannedServer final
{
public:
    // No routes are registered, so every request reaches the missing handler. The handler reads
    // m_status and m_body when it replies, so calling answer() between requests changes the next
    // reply without restarting the server.
    CannedServer()
    {
        m_server.setMissingHandler([this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            responder.write(m_body, QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode(m_status));
        });
    }
    // Listening on port 0 lets the system choose a free port. listen returns that port, or 0 on
    // failure, which is what start() tests.
    bool start() { return (m_port = m_server.listen(QHostAddress::LocalHost)) != 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Only affects replies sent after the call; a request already answered keeps the old status
    // and body.
    void answer(int status, const QByteArray &body)
    {
        m_status = status;
        m_body = body;
    }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    int m_status = 200;
    QByteArray m_body;
};

// A loopback server that answers every connection with bytes that are not HTTP.
class GarbageServer final : public QTcpServer
{
public:
    GarbageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued sockets, so the loop drains
            // all of them.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The garbage is written only once the client has sent something, so it arrives as
                // the reply to a request. Using the socket as the connection's context ends the
                // connection when the socket is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->write("this is not HTTP\r\n\r\n");
                    socket->disconnectFromHost();
                });
                // Each socket frees itself once the peer or the server side closes it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// Runs one operation by name and sums up its result or the error it threw.
QString outcomeOf(const QString &operation, const QString &argument = QStringLiteral("7"))
{
    // Returns "ok" plus a count or id for operations with a result, or the error's description.
    // Any exception other than these four types passes through to the test. For "list" the
    // argument is the filter ("all", "bookmarked" or a category name). For "uploadImage" its UTF-8
    // bytes become the image. For the item and category operations it is the id. An unknown
    // operation name yields "no such operation" and sends nothing.
    APIService &api = TestSupport::services().api();
    try {
        if (operation == u"list")
            return QStringLiteral("ok %1").arg(await(api.getClipboardItems(1, 50, argument)).items.size());
        if (operation == u"search")
            return QStringLiteral("ok %1").arg(await(api.searchItems(argument, 1, 20)).items.size());
        if (operation == u"uploadText")
            return QStringLiteral("ok ") + await(api.uploadTextItem(argument, QStringLiteral("text"),
                                                                    QStringLiteral("linux-test"), kCreatedAt)).id;
        if (operation == u"uploadImage")
            return QStringLiteral("ok ") + await(api.uploadImageItem(argument.toUtf8(), QStringLiteral("linux-test"),
                                                                     kCreatedAt)).id;
        if (operation == u"delete")
            await(api.deleteItem(argument));
        else if (operation == u"updateContent")
            await(api.updateItemContent(argument, QStringLiteral("edited")));
        else if (operation == u"toggleBookmark")
            await(api.toggleBookmark(argument, true));
        else if (operation == u"original")
            return QStringLiteral("ok ") + await(api.getOriginalImage(argument)).value_or(QStringLiteral("none"));
        else if (operation == u"categories")
            return QStringLiteral("ok %1").arg(await(api.getCategories()).size());
        else if (operation == u"createCategory")
            return QStringLiteral("ok ") + await(api.createCategory(argument)).id;
        else if (operation == u"deleteCategory")
            await(api.deleteCategory(argument));
        else
            return QStringLiteral("no such operation");
        // Only delete, updateContent, toggleBookmark and deleteCategory reach this line; they
        // return no value to report.
        return QStringLiteral("ok");
    } catch (const APIError &error) {
        // Descriptions take forms such as "APIError.unauthorized", "APIError.conflict" or
        // "APIError.unknown(404)", and the expected strings in statusMapping_data are built from
        // them.
        return error.description();
    } catch (const DecodingError &) {
        return QStringLiteral("DecodingError");
    } catch (const TransportError &) {
        return QStringLiteral("TransportError");
    } catch (const InvalidAddressError &) {
        return QStringLiteral("InvalidAddressError");
    }
}

} // namespace

// Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test
// function and each of its data rows. The dev service and the canned server are therefore started
// once and shared by every row.
class APIServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void requestTargets_data();
    void requestTargets();
    void statusMapping_data();
    void statusMapping();
    void replyWithoutHttpIsATransportError_data();
    void replyWithoutHttpIsATransportError();
    void invalidAddressSendsNothing_data();
    void invalidAddressSendsNothing();

    void textUploadBodyIsByteExact();
    void imageUploadBodyIsByteExact();
    void boundaryIsAFreshUpperCaseUuid();
    void headers_data();
    void headers();
    void tokenIsReadForEveryRequest();

    void roundTripThroughTheDevService();
    void contentEditLogsNoClipboardText();
    void replyBounds_data();
    void replyBounds();
    void largeRepliesOfRealUse();

private:
    // The recording holds category requests as well as item requests, as requestTargets counts the
    // /categories calls through it.
    DevItemRoutes &routes() { return m_service.itemRoutes(); }
    void useToken(const std::optional<QString> &token);

    // Started once, so accounts and items stay across tests. Uploads here need distinct content,
    // because the dev service refuses a repeated upload, as roundTripThroughTheDevService shows.
    DevService m_service;
    CannedServer m_canned;
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
    // The token of the account created in initTestCase; init saves it again before every test.
    QString m_token;
};

void APIServiceTest::initTestCase()
{
    // start() returns the port it listens on; 0 means it failed.
    QVERIFY(m_service.start() != 0);
    QVERIFY(m_canned.start());
    // The account and token live in the dev service's own store, so requests carrying m_token are
    // authorized by it.
    const qint64 account = m_service.store().createAccount(QStringLiteral("api@example.com"), QStringLiteral("pw")).id;
    m_token = m_service.store().issueToken(account);
    // The client reads the token the sign-in service holds, as in the app.
}

void APIServiceTest::init()
{
    // Rows that used the canned or garbage server leave the config pointing at it; this resets the
    // config so each test starts against the dev service.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    useToken(m_token);
    // Cleared last, so the recording holds only requests made by the test itself.
    routes().clearRequests();
}

void APIServiceTest::cleanup()
{
    // An empty generator puts back the default one, so a fixed boundary set by a byte-exact test
    // cannot reach later tests.
    TestSupport::services().api().setBoundaryGenerator({});
    // Token saves finish asynchronously. Waiting here keeps one test's keyring write from landing
    // during the next test.
    await(TestSupport::services().auth().waitForTokenWrites());
}

void APIServiceTest::cleanupTestCase()
{
    // Removes the stored token before exit. The wait lets the keyring write finish before the
    // process ends.
    TestSupport::services().auth().logout();
    await(TestSupport::services().auth().waitForTokenWrites());
}

// nullopt logs out, so later requests carry no Authorization header at all; headers() relies on
// this.
void APIServiceTest::useToken(const std::optional<QString> &token)
{
    if (token)
        TestSupport::services().auth().saveToken(*token);
    else
        TestSupport::services().auth().logout();
}

// Query values are percent-encoded so the characters that would split a query ('+', '&', '=', '%',
// '/', '#') stay inside the value. For example "C++ & a=b" becomes C%2B%2B%20%26%20a%3Db. Path ids
// encode '/' so that "../7" stays one segment, "..%2F7", and cannot climb the path.
void APIServiceTest::requestTargets_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");

    // Page 1 and size 50 come from outcomeOf's list call. "all" adds no filter, "bookmarked" adds
    // bookmarked_only=true, and any other value, "drafts" included, becomes a category name.
    const QString list = QStringLiteral("/clipboard/items?page=1&page_size=50");
    QTest::newRow("all") << "list" << "all" << QByteArray("GET") << list;
    QTest::newRow("bookmarked") << "list" << "bookmarked" << QByteArray("GET") << list + u"&bookmarked_only=true";
    QTest::newRow("category with a space") << "list" << "Work Notes" << QByteArray("GET")
                                           << list + u"&category=Work%20Notes";
    QTest::newRow("category with + & =") << "list" << "C++ & a=b" << QByteArray("GET")
                                         << list + u"&category=C%2B%2B%20%26%20a%3Db";
    QTest::newRow("drafts") << "list" << "drafts" << QByteArray("GET") << list + u"&category=drafts";
    // Non-ASCII text is encoded as UTF-8 bytes: é becomes %C3%A9, and the space and '#' become %20
    // and %23.
    QTest::newRow("category non-ASCII") << "list" << "Café #1" << QByteArray("GET")
                                        << list + u"&category=Caf%C3%A9%20%231";
    QTest::newRow("search C++") << "search" << "C++" << QByteArray("GET")
                                << "/clipboard/items?page=1&page_size=20&search=C%2B%2B";
    QTest::newRow("search with & = % /") << "search" << "a&b=c 100%/x" << QByteArray("GET")
                                         << "/clipboard/items?page=1&page_size=20&search=a%26b%3Dc%20100%25%2Fx";
    QTest::newRow("delete") << "delete" << "42" << QByteArray("DELETE") << "/clipboard/items/42";
    QTest::newRow("delete id with /") << "delete" << "a/b" << QByteArray("DELETE") << "/clipboard/items/a%2Fb";
    QTest::newRow("delete id with ? # space") << "delete" << "a b?c#d" << QByteArray("DELETE")
                                              << "/clipboard/items/a%20b%3Fc%23d";
    QTest::newRow("content") << "updateContent" << "7" << QByteArray("PATCH") << "/clipboard/items/7/content";
    QTest::newRow("content id with ..") << "updateContent" << "../7" << QByteArray("PATCH")
                                        << "/clipboard/items/..%2F7/content";
    QTest::newRow("bookmark") << "toggleBookmark" << "7" << QByteArray("PATCH") << "/clipboard/items/7/bookmark";
    // ü is the two UTF-8 bytes C3 BC, each percent-encoded in the path.
    QTest::newRow("original") << "original" << "ü" << QByteArray("GET") << "/clipboard/items/%C3%BC/original";
    QTest::newRow("categories") << "categories" << "" << QByteArray("GET") << "/categories";
    QTest::newRow("create category") << "createCategory" << "New" << QByteArray("POST") << "/categories";
    QTest::newRow("delete category") << "deleteCategory" << "3" << QByteArray("DELETE") << "/categories/3";
    QTest::newRow("delete category id with /") << "deleteCategory" << "../items" << QByteArray("DELETE")
                                               << "/categories/..%2Fitems";
    QTest::newRow("upload") << "uploadText" << "x" << QByteArray("POST") << "/clipboard/items";
}

void APIServiceTest::requestTargets()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QByteArray, method);
    QFETCH(QString, target);

    outcomeOf(operation, argument); // most of these name no item: only the request matters
    // Exactly one request per operation, whatever the reply, because the dev service holds no item
    // with most of these ids.
    QCOMPARE(routes().requests().size(), 1);
    QCOMPARE(routes().lastRequest().method, method);
    QCOMPARE(routes().lastRequest().target(), target);
}

// Crosses the 11 operations with six statuses, giving 66 rows, then adds 15 rows for odd bodies.
// Any status an operation accepts yields its success outcome. Otherwise 401 is "unauthorized" only
// for list, 409 is "conflict" only for the two uploads, and 404 on categories reads as an empty
// list. Everything else is unknown(status). For example, "delete 201" expects
// APIError.unknown(201), while "createCategory 201" expects "ok 3".
void APIServiceTest::statusMapping_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The page holds one item, hence "ok 1". The entry's id 9 and the category's id 3 are what the
    // upload and create outcomes report.
    const QByteArray page = R"({"items":[{"id":1,"content_type":"text","content":"a"}],"total":1})";
    const QByteArray entry = R"({"id":9,"content_type":"text","content":"a"})";
    const QByteArray category = R"({"id":3,"name":"Work"})";
    struct Operation {
        const char *name;
        QByteArray okBody;
        const char *okOutcome;
        // The statuses an operation treats as success; only the two uploads and createCategory
        // accept 201.
        QList<int> accepted;
    };
    const QList<Operation> operations{
        {"list", page, "ok 1", {200}},
        {"search", page, "ok 1", {200}},
        {"uploadText", entry, "ok 9", {200, 201}},
        {"uploadImage", entry, "ok 9", {200, 201}},
        {"delete", "{}", "ok", {200}},
        {"updateContent", entry, "ok", {200}},
        {"toggleBookmark", "{}", "ok", {200}},
        {"original", R"({"original_image":"QUJD"})", "ok QUJD", {200}},
        {"categories", "[" + category + "]", "ok 1", {200}},
        {"createCategory", category, "ok 3", {200, 201}},
        {"deleteCategory", "{}", "ok", {200}},
    };
    for (const Operation &op : operations) {
        const QString name = QString::fromLatin1(op.name);
        for (int status : {200, 201, 401, 404, 409, 500}) {
            QString expected = QStringLiteral("APIError.unknown(%1)").arg(status);
            if (op.accepted.contains(status))
                expected = QString::fromLatin1(op.okOutcome);
            else if (status == 401 && name == u"list")
                expected = QStringLiteral("APIError.unauthorized");
            else if (status == 409 && name.startsWith(u"upload"))
                expected = QStringLiteral("APIError.conflict");
            else if (status == 404 && name == u"categories")
                expected = QStringLiteral("ok 0");
            // Rows are named like "list 401". The success body is sent even with a failing status,
            // so the expected error has to come from the status alone.
            QTest::addRow("%s %d", op.name, status) << name << status << op.okBody << expected;
        }
    }

    // Bodies the operations read leniently, or not at all.
    QTest::newRow("list: bare array") << "list" << 200 << QByteArray("[" + entry + "," + entry + "]") << "ok 2";
    // List replies are read strictly: a body that is not JSON, or an item whose id has the wrong
    // type, is a DecodingError. Categories, by contrast, fall back to an empty list.
    QTest::newRow("list: not JSON") << "list" << 200 << QByteArray("<html>") << "DecodingError";
    QTest::newRow("list: bad item") << "list" << 200 << QByteArray(R"({"items":[{"id":true}]})") << "DecodingError";
    // An upload reply must describe the stored entry; an empty object fails to decode even with an
    // accepted status.
    QTest::newRow("upload: empty object") << "uploadText" << 201 << QByteArray("{}") << "DecodingError";
    QTest::newRow("categories: object form") << "categories" << 200
                                             << QByteArray(R"({"categories":[)" + category + "]}") << "ok 1";
    QTest::newRow("categories: neither form") << "categories" << 200 << QByteArray(R"({"other":1})") << "ok 0";
    // A category element without a name yields no categories at all, instead of an error.
    QTest::newRow("categories: bad element") << "categories" << 200 << QByteArray(R"([{"id":1}])") << "ok 0";
    QTest::newRow("categories: not JSON") << "categories" << 200 << QByteArray("oops") << "ok 0";
    // Any original_image that is not a string, or a body that is not JSON, reads as no image
    // rather than as an error.
    QTest::newRow("original: null") << "original" << 200 << QByteArray(R"({"original_image":null})") << "ok none";
    QTest::newRow("original: number") << "original" << 200 << QByteArray(R"({"original_image":5})") << "ok none";
    QTest::newRow("original: array") << "original" << 200 << QByteArray("[]") << "ok none";
    QTest::newRow("original: not JSON") << "original" << 200 << QByteArray("oops") << "ok none";
    // A content edit succeeds on the status alone; its reply body is never parsed.
    QTest::newRow("content: body ignored") << "updateContent" << 200 << QByteArray("not json") << "ok";
    // The 401-to-unauthorized mapping belongs to list alone; search gets the generic form.
    QTest::newRow("search 401 is not unauthorized") << "search" << 401 << QByteArray() << "APIError.unknown(401)";
    // Only 401 is mapped for list; 403 stays unknown.
    QTest::newRow("list 403") << "list" << 403 << QByteArray() << "APIError.unknown(403)";
}

// Every request in the row gets the same canned reply. outcomeOf's default argument "7" is used as
// the id or filter.
void APIServiceTest::statusMapping()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // init points at the dev service, so each row moves the config to the canned server itself.
    TestSupport::services().config().setApiBaseUrl(m_canned.baseUrl());
    m_canned.answer(status, body);
    QCOMPARE(outcomeOf(operation), expected);
}

void APIServiceTest::replyWithoutHttpIsATransportError_data()
{
    QTest::addColumn<QString>("operation");
    for (const char *operation : {"list", "uploadText", "categories", "original", "delete"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void APIServiceTest::replyWithoutHttpIsATransportError()
{
    QFETCH(QString, operation);
    // A new garbage server for each row, listening on a free port and destroyed when the row ends.
    GarbageServer garbage;
    QVERIFY(garbage.listen(QHostAddress::LocalHost));
    TestSupport::services().config().setApiBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(garbage.serverPort()));
    QCOMPARE(outcomeOf(operation), QStringLiteral("TransportError"));
}

// A reply of exactly `size` bytes: a list of one text item, or a full-size original, padded.
QByteArray replyOfSize(const QString &operation, qint64 size)
{
    // head and tail contain no capital 'A', so the padding is the only 'A' in the reply.
    // replyBounds uses this to work out the framing length by counting them.
    const QByteArray head = operation == u"list" ? QByteArray(R"({"items":[{"id":"1","content_type":"text","content":")")
                                                 : QByteArray(R"({"original_image":")");
    const QByteArray tail = operation == u"list" ? QByteArray(R"(","created_at":"2025-03-04T05:06:07.089Z"}]})")
                                                 : QByteArray(R"("})");
    // Padding length is size minus head and tail, so the whole reply is exactly size bytes and the
    // decoded content is exactly the padding.
    return head + QByteArray(size - head.size() - tail.size(), 'A') + tail;
}

void APIServiceTest::replyBounds_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // One row at each bound and one a byte past it, for the list reply and the original-image
    // reply, which have separate bounds.
    for (const auto &[operation, bound] : {std::pair{"list", Bounds::kMaxJsonReplyBytes},
                                           std::pair{"original", Bounds::kMaxOriginalBytes}}) {
        QTest::addRow("%s at the bound", operation) << QString::fromLatin1(operation) << bound << true;
        QTest::addRow("%s a byte over", operation) << QString::fromLatin1(operation) << bound + 1 << false;
    }
}

// Each reply bound, at and over its edge: a reply past it is a transport failure, never a
// truncated body.
void APIServiceTest::replyBounds()
{
    QFETCH(QString, operation);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    TestSupport::services().config().setApiBaseUrl(m_canned.baseUrl());
    m_canned.answer(200, replyOfSize(operation, size));
    APIService &api = TestSupport::services().api();
    // -1 marks a rejected reply; a decoded content is never negative in size.
    qsizetype received = -1;
    try {
        if (operation == u"list")
            received = await(api.getClipboardItems(1, 50, QStringLiteral("all"))).items.value(0).content->size();
        else
            received = await(api.getOriginalImage(QStringLiteral("7")))->size();
    } catch (const TransportError &) {
        received = -1;
    }
    // Drops the large body so the canned server does not keep it or send it to later rows.
    m_canned.answer(200, {});
    QCOMPARE(received >= 0, accepted);
    if (accepted)
        QCOMPARE(received, size - (1000 - replyOfSize(operation, 1000).count('A')));
}

// What real use sends, through the dev service: a first page of 50 image items whose content
// carries a Base64 picture of 200,000 characters, and an upload whose reply echoes a long text.
void APIServiceTest::largeRepliesOfRealUse()
{
    // Fifty uploads of 200,000 characters each put about 10 million characters into one list
    // reply, which must still be within the list bound.
    APIService &api = TestSupport::services().api();
    const QString picture(200000, u'Q');
    for (int n = 0; n < 50; ++n)
        await(api.uploadTextItem(picture + QString::number(n), QStringLiteral("text"), QStringLiteral("linux-rt"),
                                 kCreatedAt));
    const ClipboardListResponse page = await(api.getClipboardItems(1, 50, QStringLiteral("all")));
    QCOMPARE(page.items.size(), 50);
    // Only checks the prefix, so the test holds whichever of the 50 items the dev service lists
    // first.
    QVERIFY(page.items.constFirst().content->startsWith(picture));

    // 12 × 1024 × 1024 = 12,582,912 characters, echoed back whole in the upload reply.
    const QString longText(12 * 1024 * 1024, u't');
    const ClipboardEntry stored = await(api.uploadTextItem(longText, QStringLiteral("text"), QStringLiteral("linux-rt"),
                                                           kCreatedAt));
    QCOMPARE(stored.content->size(), longText.size());
}

// "-" stands for an empty base URL. Rows with an empty base keep the dev service URL set by init
// and test a bad id instead.
void APIServiceTest::invalidAddressSendsNothing_data()
{
    QTest::addColumn<QString>("baseUrl"); // empty: the dev service
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("id");

    QTest::newRow("no base URL") << "-" << "list" << "all";
    QTest::newRow("not a URL") << "http://exa mple.com" << "list" << "all";
    QTest::newRow("no host") << "https://" << "categories" << "";
    QTest::newRow("other scheme") << "ftp://127.0.0.1:21" << "list" << "all";
    // Plain http to a host that is not loopback is refused, while the loopback servers in this
    // file are reached over http.
    QTest::newRow("plain http to a remote host") << "http://example.com" << "uploadText" << "x";
    QTest::newRow("base with a query") << "https://example.com/api?x=1" << "list" << "all";
    QTest::newRow("empty id") << "" << "delete" << "";
    QTest::newRow("dot id") << "" << "updateContent" << ".";
    QTest::newRow("dot-dot id") << "" << "original" << "..";
    QTest::newRow("dot-dot category id") << "" << "deleteCategory" << "..";
}

void APIServiceTest::invalidAddressSendsNothing()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, operation);
    QFETCH(QString, id);

    if (!baseUrl.isEmpty())
        TestSupport::services().config().setApiBaseUrl(baseUrl == u"-" ? QString() : baseUrl);
    QCOMPARE(outcomeOf(operation, id), QStringLiteral("InvalidAddressError"));
    // For the id rows this proves the request was refused before reaching the dev service, not
    // rejected by it.
    QVERIFY(routes().requests().isEmpty());
}

void APIServiceTest::textUploadBodyIsByteExact()
{
    // A fixed boundary makes the multipart body predictable byte for byte.
    TestSupport::services().api().setBoundaryGenerator([] { return kBoundary; });
    outcomeOf(QStringLiteral("uploadText"), QStringLiteral("h\u00e9llo\r\nworld"));

    // Parts are content_type, content, device_id and created_at, in that order. é goes out as
    // UTF-8 C3 A9, and the CRLF inside the text is kept as is. The closing delimiter ends with
    // "--" and a CRLF.
    const QByteArray expected = "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                                "Content-Disposition: form-data; name=\"content_type\"\r\n\r\n"
                                "text\r\n"
                                "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                                "Content-Disposition: form-data; name=\"content\"\r\n\r\n"
                                "h\xc3\xa9llo\r\nworld\r\n"
                                "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                                "Content-Disposition: form-data; name=\"device_id\"\r\n\r\n"
                                "linux-test\r\n"
                                "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                                "Content-Disposition: form-data; name=\"created_at\"\r\n\r\n"
                                "2025-03-04T05:06:07.089Z\r\n"
                                "--3F2504E0-4F89-11D3-9A0C-0305E82C3301--\r\n";
    const DevItemRoutes::RecordedRequest request = routes().lastRequest();
    QCOMPARE(request.body, expected);
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=") + kBoundary.toLatin1());
}

void APIServiceTest::imageUploadBodyIsByteExact()
{
    TestSupport::services().api().setBoundaryGenerator([] { return kBoundary; });
    // Bytes that look like a delimiter or end a line go out untouched.
    const QByteArray image("\x89PNG\r\n\x1a\n\0\r\n--x\xff", 16);
    await(TestSupport::services().api().uploadImageItem(image, QStringLiteral("linux-test"), kCreatedAt));

    // Image uploads put the file part last and name it image.png with type image/png. No content
    // part is sent.
    QByteArray expected = "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                          "Content-Disposition: form-data; name=\"content_type\"\r\n\r\n"
                          "image\r\n"
                          "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                          "Content-Disposition: form-data; name=\"device_id\"\r\n\r\n"
                          "linux-test\r\n"
                          "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                          "Content-Disposition: form-data; name=\"created_at\"\r\n\r\n"
                          "2025-03-04T05:06:07.089Z\r\n"
                          "--3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
                          "Content-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n"
                          "Content-Type: image/png\r\n\r\n";
    expected += image;
    // The file part ends with a CRLF before the closing delimiter, just as the text fields do.
    expected += "\r\n--3F2504E0-4F89-11D3-9A0C-0305E82C3301--\r\n";
    QCOMPARE(routes().lastRequest().body, expected);
}

void APIServiceTest::boundaryIsAFreshUpperCaseUuid()
{
    outcomeOf(QStringLiteral("uploadText"), QStringLiteral("first"));
    outcomeOf(QStringLiteral("uploadImage"), QStringLiteral("second"));
    QCOMPARE(routes().requests().size(), 2);

    // Upper-case hexadecimal groups of 8-4-4-4-12 digits, anchored so nothing may follow the
    // boundary.
    const QRegularExpression uuid(QStringLiteral("^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                 "[0-9A-F]{4}-[0-9A-F]{12})$"));
    QStringList boundaries;
    for (const DevItemRoutes::RecordedRequest &request : routes().requests()) {
        const QRegularExpressionMatch match = uuid.match(QString::fromLatin1(request.header("Content-Type")));
        QVERIFY2(match.hasMatch(), request.header("Content-Type").constData());
        boundaries << match.captured(1);
        // The body has to open with the same boundary the header announces.
        QVERIFY(request.body.startsWith(QByteArray("--" + match.captured(1).toLatin1() + "\r\n")));
    }
    // A new boundary is made per request, so two uploads in a row must differ.
    QVERIFY(boundaries[0] != boundaries[1]);
}

void APIServiceTest::headers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withToken");
    // An empty prefix matches any Content-Type, so it leaves GET and DELETE requests unchecked.
    QTest::addColumn<QByteArray>("contentType"); // a prefix

    for (bool withToken : {true, false}) {
        const char *suffix = withToken ? "with token" : "without token";
        QTest::addRow("list %s", suffix) << "list" << withToken << QByteArray();
        QTest::addRow("delete %s", suffix) << "delete" << withToken << QByteArray();
        QTest::addRow("bookmark %s", suffix) << "toggleBookmark" << withToken << QByteArray("application/json");
        QTest::addRow("create category %s", suffix) << "createCategory" << withToken << QByteArray("application/json");
        QTest::addRow("upload %s", suffix) << "uploadText" << withToken << QByteArray("multipart/form-data; boundary=");
    }
}

void APIServiceTest::headers()
{
    QFETCH(QString, operation);
    QFETCH(bool, withToken);
    QFETCH(QByteArray, contentType);

    // Without a token the dev service answers 401, which the outcome check below relies on.
    useToken(withToken ? std::optional<QString>(m_token) : std::nullopt);
    const QString outcome = outcomeOf(operation, QStringLiteral("headers"));
    const DevItemRoutes::RecordedRequest request = routes().lastRequest();
    QCOMPARE(routes().requests().size(), 1); // the request goes out with or without a token
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    if (withToken)
        QCOMPARE(request.header("Authorization"), "Bearer " + m_token.toLatin1());
    else
        QVERIFY(request.header("Authorization").isNull());
    QVERIFY(request.header("Content-Type").startsWith(contentType));
    // Mirrors statusMapping: only list turns a 401 into unauthorized; every other operation
    // reports unknown(401).
    if (!withToken)
        QCOMPARE(outcome, operation == u"list" ? QStringLiteral("APIError.unauthorized")
                                               : QStringLiteral("APIError.unknown(401)"));
}

// The token changes between two requests and the second carries the new one, so the client reads
// the token again for each request instead of keeping the first.
void APIServiceTest::tokenIsReadForEveryRequest()
{
    const qint64 other = m_service.store().createAccount(QStringLiteral("other@example.com"), QStringLiteral("pw")).id;
    const QString otherToken = m_service.store().issueToken(other);
    outcomeOf(QStringLiteral("categories"));
    useToken(otherToken);
    outcomeOf(QStringLiteral("categories"));
    QCOMPARE(routes().requests().size(), 2);
    QCOMPARE(routes().requests()[0].header("Authorization"), "Bearer " + m_token.toLatin1());
    QCOMPARE(routes().requests()[1].header("Authorization"), "Bearer " + otherToken.toLatin1());
}

void APIServiceTest::roundTripThroughTheDevService()
{
    APIService &api = TestSupport::services().api();
    const ClipboardEntry text = await(api.uploadTextItem(QStringLiteral("round trip"), QStringLiteral("url"),
                                                         QStringLiteral("linux-rt"), kCreatedAt));
    QCOMPARE(text.contentType, QStringLiteral("url"));
    QCOMPARE(text.content, QStringLiteral("round trip"));
    QCOMPARE(text.createdAt, kCreatedAt);
    // Uploading identical content again is refused with an APIError.
    QVERIFY_THROWS_EXCEPTION(APIError, await(api.uploadTextItem(QStringLiteral("round trip"), QStringLiteral("url"),
                                                                QStringLiteral("linux-rt"), kCreatedAt)));

    await(api.toggleBookmark(text.id, true));
    await(api.updateItemContent(text.id, QStringLiteral("edited")));
    const ClipboardListResponse bookmarked = await(api.getClipboardItems(1, 50, QStringLiteral("bookmarked")));
    QCOMPARE(bookmarked.items.size(), 1);
    QCOMPARE(bookmarked.items[0].content, QStringLiteral("edited"));
    QVERIFY(bookmarked.items[0].isBookmarked);
    // "EDIT" finds the item whose content is "edited", so search ignores case.
    QCOMPARE(await(api.searchItems(QStringLiteral("EDIT"), 1, 20)).items.size(), 1);

    const QByteArray png("\x89PNG\r\n\x1a\nround-trip", 18);
    const ClipboardEntry image = await(api.uploadImageItem(png, QStringLiteral("linux-rt"), kCreatedAt));
    QCOMPARE(image.contentType, QStringLiteral("image"));
    // The dev service answers an image upload with a thumbnail given as a path starting with '/'.
    QVERIFY(image.thumbnail && image.thumbnail->startsWith(u'/'));
    // The original comes back as the Base64 text of the uploaded bytes.
    QCOMPARE(await(api.getOriginalImage(image.id)), std::optional<QString>(QString::fromLatin1(png.toBase64())));
    // A full-size picture is larger than any list reply may be, and still arrives whole.
    QByteArray large = png;
    // 12 MiB of padding plus the 18 PNG-like bytes.
    large.append(QByteArray(12 * 1024 * 1024, 'p'));
    const ClipboardEntry largeImage = await(api.uploadImageItem(large, QStringLiteral("linux-rt"), kCreatedAt));
    QCOMPARE(await(api.getOriginalImage(largeImage.id)), std::optional<QString>(QString::fromLatin1(large.toBase64())));

    const Category work = await(api.createCategory(QStringLiteral("Work Notes")));
    QCOMPARE(work.name, QStringLiteral("Work Notes"));
    QVERIFY(await(api.getCategories()).contains(work));
    // A newly created category holds no items.
    QVERIFY(await(api.getClipboardItems(1, 50, QStringLiteral("Work Notes"))).items.isEmpty());
    await(api.deleteCategory(work.id));
    QVERIFY(!await(api.getCategories()).contains(work));

    await(api.deleteItem(text.id));
    await(api.deleteItem(image.id));
    // The item is already gone, so the second delete gets 404 as an unknown error.
    QCOMPARE(outcomeOf(QStringLiteral("delete"), text.id), QStringLiteral("APIError.unknown(404)"));
}

void APIServiceTest::contentEditLogsNoClipboardText()
{
    APIService &api = TestSupport::services().api();
    const ClipboardEntry entry = await(api.uploadTextItem(QStringLiteral("before the edit"), QStringLiteral("text"),
                                                          QStringLiteral("linux-log"), kCreatedAt));
    // Captures only what is logged after this point, so the upload above is not counted.
    TestSupport::LogCapture log;
    await(api.updateItemContent(entry.id, QStringLiteral("s3cret")));
    // The reply echoes the item, text included: its size stands in for the body.
    const QStringList lines = log.lines();
    // Exactly one line, reporting the reply size in bytes and none of its text.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^⚡️ \\[API\\] updateItemContent response: \\d+ bytes$")).match(lines.first()).hasMatch(),
             qPrintable(lines.first()));
    QVERIFY(!log.anyContains(QStringLiteral("s3cret")));
}

// Builds the test's services with a fake in-memory keyring, which m_secrets refers to, so tokens
// saved in these tests go to memory.
ZELMIO_TEST_MAIN_WITH(APIServiceTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_apiservice.moc"
