/*
 * Accepts the WebSocket upgrades the HTTP server hands over on "/ws/<token>/<deviceId>" and keeps
 * one Connection record for each socket whose token the store maps to an account. Any other socket
 * is closed on a queued call and gets no record. The store's item signals become compact JSON
 * events, sent to every connection of the same account except the one that made the change,
 * matched by token or device id. Incoming text is checked for pings, counted and re-emitted. A
 * close removes the record, logs its close code and schedules the socket's deletion. Test hooks
 * can drop or message every open connection, and a timer alternates abrupt and orderly drops.
 */
#include "DevLiveHub.h"

#include "DevStore.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace {

// Token and device id taken from the request path; both are non-empty whenever parseLivePath
// returns one.
struct LivePath {
    QString token;
    QString deviceId;
};

// "/ws/<token>/<deviceId>", each segment percent-decoded on its own so that an encoded "/"
// stays inside its segment.
std::optional<LivePath> parseLivePath(const QUrl &url)
{
    // The path is split while still encoded, so "/ws/abc/dev1" gives "", "ws", "abc", "dev1": four
    // pieces with an empty first one. A trailing slash makes a fifth piece and is refused.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (segments.size() != 4 || !segments[0].isEmpty() || segments[1] != QLatin1String("ws"))
        return std::nullopt;
    // A fully encoded path is plain ASCII, so toLatin1 loses nothing before each segment is
    // decoded.
    LivePath path{QUrl::fromPercentEncoding(segments[2].toLatin1()),
                  QUrl::fromPercentEncoding(segments[3].toLatin1())};
    // An empty segment, as in "/ws//dev1", yields nullopt, and admit then refuses the socket.
    if (path.token.isEmpty() || path.deviceId.isEmpty())
        return std::nullopt;
    return path;
}

QString compact(const QJsonObject &object)
{
    // One line without whitespace, e.g. {"type":"pong"}.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

DevLiveHub::DevLiveHub(QHttpServer &server, DevStore &store, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_store(store)
{
    // The HTTP server hands an upgrade request over to its WebSocket side only when a route
    // takes the request and this signal is connected. The route writes no reply: the
    // handshake answers it.
    m_server.route(QStringLiteral("/ws/<arg>/<arg>"),
                   [](const QString &, const QString &, QHttpServerResponder &&) {});
    // One signal may stand for several queued sockets; acceptPending drains them all.
    connect(&m_server, &QAbstractHttpServer::newWebSocketConnection, this, &DevLiveHub::acceptPending);
    connect(&m_dropTimer, &QTimer::timeout, this, [this] {
        // m_nextDropAbrupt starts true, so the first tick resets the sockets, the second closes
        // them with code 1000, the third resets again, and so on.
        dropConnections(m_nextDropAbrupt);
        m_nextDropAbrupt = !m_nextDropAbrupt;
    });

    connect(&m_store, &DevStore::itemCreated, this,
            [this](qint64 accountId, const QString &originToken, const QString &originDeviceId,
                   const QJsonObject &entry) {
                // Only creation passes a device id, so an upload is also kept from other
                // connections of the same device; updates and deletes exclude by token alone.
                broadcast(accountId, originToken, originDeviceId, QStringLiteral("new_item"), entry);
            });
    connect(&m_store, &DevStore::itemUpdated, this,
            [this](qint64 accountId, const QString &originToken, const QJsonObject &entry) {
                broadcast(accountId, originToken, {}, QStringLiteral("update_item"), entry);
            });
    connect(&m_store, &DevStore::itemDeleted, this,
            [this](qint64 accountId, const QString &originToken, const QString &itemId) {
                broadcast(accountId, originToken, {}, QStringLiteral("delete_item"),
                          QJsonObject{{QStringLiteral("id"), itemId}});
            });
}

DevLiveHub::~DevLiveHub()
{
    // The sockets are children of the hub; their close signals must not reach a half-destroyed hub.
    for (const Connection &connection : std::as_const(m_connections))
        connection.socket->disconnect(this);
}

void DevLiveHub::acceptPending()
{
    // The loop runs until the queue is empty, and null entries are skipped.
    while (m_server.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_server.nextPendingWebSocketConnection();
        if (socket)
            admit(socket.release());
    }
}

void DevLiveHub::admit(QWebSocket *socket)
{
    // After release() the hub owns the socket through Qt parenting, so a socket still open when
    // the hub goes away is deleted with it.
    socket->setParent(this);
    ++m_connectionsSeen;

    const auto path = parseLivePath(socket->requestUrl());
    // An unparseable path and an unknown token both leave accountId empty and take the refusal
    // branch.
    const auto accountId = path ? m_store.accountForToken(path->token) : std::nullopt;
    if (!accountId) {
        // A refused socket gets no record and no handleClosed connection; it deletes itself once
        // its close completes.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Closed on the next turn: the HTTP server still reads from the socket after handing it over.
        QMetaObject::invokeMethod(
            socket,
            [socket] { socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid token")); },
            Qt::QueuedConnection);
        Q_EMIT connectionRefused();
        return;
    }

    // path is set here, because accountId is only filled when parsing succeeded.
    m_connections.append(Connection{socket, *accountId, path->token, path->deviceId});
    // With three connections open, one closing and a new one opening, the size is 3 again and the
    // peak stays 3.
    m_peakOpenConnections = std::max(m_peakOpenConnections, int(m_connections.size()));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { handleText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { handleClosed(socket); });
    Q_EMIT connectionOpened(path->deviceId);
}

// Linear search; the returned pointer stays valid only until m_connections is next changed.
DevLiveHub::Connection *DevLiveHub::connectionOf(const QWebSocket *socket)
{
    for (Connection &connection : m_connections) {
        if (connection.socket == socket)
            return &connection;
    }
    return nullptr;
}

void DevLiveHub::handleText(QWebSocket *socket, const QString &text)
{
    const Connection *connection = connectionOf(socket);
    if (!connection)
        return;
    // The id is copied out so that nothing after this line reads through a pointer into
    // m_connections, which a slot connected to the signal below could change.
    const QString deviceId = connection->deviceId;
    // Invalid JSON or a non-object top level yields an empty object, so no pong is sent, but the
    // text is still emitted below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("ping")) {
        ++m_pingsReceived;
        if (m_answersPings)
            socket->sendTextMessage(compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}}));
    }
    // Every text frame is emitted, pings included.
    Q_EMIT textReceived(deviceId, text);
}

void DevLiveHub::handleClosed(QWebSocket *socket)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const Connection &connection) { return connection.socket == socket; });
    if (it == m_connections.end())
        return;
    const QString deviceId = it->deviceId;
    // The record goes before the signal fires, so openConnections() already excludes this socket
    // inside connectionClosed slots.
    m_connections.erase(it);
    const int code = int(socket->closeCode());
    m_closeCodes.append(code);
    // deleteLater rather than delete, because this runs inside the socket's own disconnected
    // signal.
    socket->deleteLater();
    Q_EMIT connectionClosed(deviceId, code);
}

void DevLiveHub::broadcast(qint64 accountId, const QString &originToken, const QString &originDeviceId,
                           const QString &kind, const QJsonObject &data)
{
    // Built once for all recipients, e.g. {"event":"delete_item","data":{"id":"42"}}.
    const QString message = compact(QJsonObject{{QStringLiteral("event"), kind}, {QStringLiteral("data"), data}});
    for (const Connection &connection : std::as_const(m_connections)) {
        // If device A's token created an item, device B on the same account gets it and A does
        // not; every connection that shares A's token is skipped, and other accounts never match.
        const bool isOrigin = connection.token == originToken
                              || (!originDeviceId.isEmpty() && connection.deviceId == originDeviceId);
        if (connection.accountId == accountId && !isOrigin)
            connection.socket->sendTextMessage(message);
    }
}

void DevLiveHub::dropConnections(bool abrupt, int closeCode)
{
    // Works on a copy so the loop stays valid if a close or abort runs handleClosed and erases
    // records while it iterates.
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        // A reset sends no close frame: the client sees an error and the disconnect together.
        if (abrupt)
            connection.socket->abort();
        else
            connection.socket->close(QWebSocketProtocol::CloseCode(closeCode), QStringLiteral("dropped"));
    }
}

void DevLiveHub::dropConnectionsEvery(int milliseconds)
{
    // Stopping first lets a repeat call change the interval; zero or a negative value leaves the
    // timer stopped.
    m_dropTimer.stop();
    if (milliseconds <= 0)
        return;
    m_dropTimer.setInterval(milliseconds);
    m_dropTimer.start();
}

void DevLiveHub::sendTextToAll(const QString &text)
{
    // Only accepted connections are reached; refused sockets have no record.
    for (const Connection &connection : std::as_const(m_connections))
        connection.socket->sendTextMessage(text);
}

void DevLiveHub::sendBinaryToAll(const QByteArray &bytes)
{
    for (const Connection &connection : std::as_const(m_connections))
        connection.socket->sendBinaryMessage(bytes);
}
