#include "services/WebSocketService.h"

#include "core/AppConfig.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "models/DecodingError.h"
#include "models/JsonReader.h"
#include "services/HttpClient.h"

#include <utility>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUrl>
#include <QWebSocket>

namespace {

constexpr char16_t kTag[] = u"WS";
const QString kPing = QStringLiteral(R"({"type":"ping"})");
// A released socket that never finishes its close handshake is freed after this long.
constexpr std::chrono::seconds kReleasedSocketLifetime{10};

QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The socket's address; nullopt when it cannot be formed, when the token is not one that may be
// sent at all, or when it would carry the token in the clear to a host that is not this machine.
std::optional<QUrl> liveUrl(const QString &base, const QString &token, const QString &deviceId)
{
    if (!HttpClient::isUsableToken(token))
        return std::nullopt;
    const QUrl url(base + QLatin1Char('/') + segment(token) + QLatin1Char('/') + segment(deviceId),
                   QUrl::StrictMode);
    if (!url.isValid() || !AppConfig::isAllowedServiceUrl(url, true))
        return std::nullopt;
    return url;
}

// The setting as it may appear in a log line: no user info, query or fragment.
QString loggableBase(const QString &base)
{
    return QUrl(base).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

std::optional<QString> idOf(const QJsonValue &value)
{
    if (const auto integer = JsonReader::integerOf(value))
        return QString::number(*integer);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

QString kindOf(const QJsonObject &json)
{
    for (const QString &key : {QStringLiteral("event"), QStringLiteral("type")}) {
        const QJsonValue value = json.value(key);
        if (value.isString())
            return value.toString();
    }
    return {};
}

std::optional<WebSocketEvent> newItemEvent(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    try {
        ClipboardEntry entry = ClipboardEntry::fromJson(payload);
        entry.initializeImageState();
        return WebSocketEvent::newItem(entry);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

std::optional<WebSocketEvent> updateItemEvent(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject data = payload.toObject();
    const auto id = idOf(data.value(QStringLiteral("id")));
    const QJsonValue content = data.value(QStringLiteral("content"));
    if (!id || !content.isString())
        return std::nullopt;
    ClipboardEntry entry;
    entry.id = *id;
    entry.contentType = QStringLiteral("text");
    entry.content = content.toString();
    entry.createdAt = QDateTime::currentDateTimeUtc();
    return WebSocketEvent::updateItem(entry);
}

std::optional<WebSocketEvent> deleteItemEvent(const QJsonValue &payload)
{
    if (payload.isString())
        return WebSocketEvent::deleteItem(payload.toString());
    if (!payload.isObject())
        return std::nullopt;
    const auto id = idOf(payload.toObject().value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    return WebSocketEvent::deleteItem(*id);
}

} // namespace


WebSocketService::WebSocketService(const AppConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
    m_heartbeat.setInterval(std::chrono::seconds(30));
    m_pongTimeout.setInterval(std::chrono::seconds(10));
    m_pongTimeout.setSingleShot(true);
    m_handshakeTimeout.setInterval(std::chrono::seconds(10));
    m_handshakeTimeout.setSingleShot(true);
    QObject::connect(&m_handshakeTimeout, &QTimer::timeout, this, [this] { handleLoss(m_serial); });
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_heartbeat, &QTimer::timeout, this, &WebSocketService::sendPing);
    QObject::connect(&m_pongTimeout, &QTimer::timeout, this, [this] {
        zlog(kTag, QStringLiteral("Pong timeout!"));
        handleLoss(m_serial);
    });
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketService::connectWithStoredIdentity);
}

WebSocketService::~WebSocketService()
{
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
}

void WebSocketService::setHeartbeatInterval(std::chrono::milliseconds interval)
{
    m_heartbeat.setInterval(interval);
}

void WebSocketService::connect(const QString &token, const QString &deviceId)
{
    m_token = token;
    m_deviceId = deviceId;
    m_isIntentionallyClosed = false;
    m_reconnectTimer.stop();

    const QString base = m_config.wsBaseUrl();
    const auto url = liveUrl(base, token, deviceId);
    if (!url)
        return;

    releaseSocket();
    stopTimers();
    m_isConnected = false;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt would otherwise gather up to 2 GiB for one message before handing it over.
    socket->setMaxAllowedIncomingMessageSize(quint64(m_maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(m_maxMessageBytes));
    const quint64 serial = ++m_serial;
    m_socket = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, serial] { handleOpened(serial); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, serial](const QString &text) { handleText(serial, text); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, serial](const QByteArray &bytes) { handleBinary(serial, bytes); });
    // A broken connection is often reported twice (an error, then the disconnect). Both are
    // handled on a later turn, and only the first one still finds its socket current.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, serial](QAbstractSocket::SocketError) {
                         QMetaObject::invokeMethod(this, [this, serial] { handleLoss(serial); },
                                                   Qt::QueuedConnection);
                     });
    // Only a close frame from the server makes the socket answer with its own and announce
    // aboutToClose (ours are cut off in releaseSocket first): a refused upgrade or a reset carries
    // no code, and closeCode() would only give its default then. The announcement comes again
    // when the connection underneath closes; the code is told once.
    QObject::connect(socket, &QWebSocket::aboutToClose, this, [socket, told = false]() mutable {
        if (std::exchange(told, true))
            return;
        zlog(kTag, QStringLiteral("Closed with code: ") + QString::number(int(socket->closeCode())));
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, serial] {
        QMetaObject::invokeMethod(this, [this, serial] { handleLoss(serial); }, Qt::QueuedConnection);
    });
    socket->open(*url);
    m_handshakeTimeout.start();
    zlog(kTag, QStringLiteral("Connecting to ") + loggableBase(base));
}

void WebSocketService::disconnect()
{
    m_isIntentionallyClosed = true;
    m_reconnectTimer.stop();
    stopTimers();
    releaseSocket();
    m_isConnected = false;
}

void WebSocketService::reconnect()
{
    if (!m_token || !m_deviceId)
        return;
    disconnect();
    m_isIntentionallyClosed = false;
    scheduleConnect(m_manualReconnectDelay);
}

void WebSocketService::handleOpened(quint64 serial)
{
    zlog(kTag, QStringLiteral("Connected!"));
    if (serial != m_serial || !m_socket)
        return;
    m_handshakeTimeout.stop();
    m_isConnected = true;
    Q_EMIT connected();
    if (serial == m_serial && m_socket)
        m_heartbeat.start(); // the first ping one interval after the open
}

void WebSocketService::handleLoss(quint64 serial)
{
    if (serial != m_serial || !m_socket)
        return; // a replaced or released socket, or a loss already handled
    releaseSocket();
    stopTimers();
    m_isConnected = false;
    Q_EMIT disconnected();
    // A receiver may itself have disconnected or connected again.
    if (m_isIntentionallyClosed || m_socket)
        return;
    scheduleConnect(m_reconnectDelay);
}

void WebSocketService::handleText(quint64 serial, const QString &text)
{
    if (serial == m_serial && m_socket)
        handleMessage(text);
}

void WebSocketService::handleBinary(quint64 serial, const QByteArray &bytes)
{
    if (serial != m_serial || !m_socket)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        handleMessage(text);
}

void WebSocketService::handleMessage(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject json = document.object();
    if (json.value(QStringLiteral("type")).toString() == QLatin1String("pong")) {
        zlog(kTag, QStringLiteral("Received pong"));
        m_pongTimeout.stop();
        return;
    }
    const WebSocketEvent event = parseEvent(json, text);
    Q_EMIT messageReceived(event);
    Q_EMIT Notifications::shared().webSocketMessage(event);
}

WebSocketEvent WebSocketService::parseEvent(const QJsonObject &json, const QString &rawText)
{
    const QString kind = kindOf(json);
    const QJsonValue payload = json.value(QStringLiteral("data"));
    std::optional<WebSocketEvent> event;
    if (kind == QLatin1String("new_item") || kind == QLatin1String("item_created"))
        event = newItemEvent(payload);
    else if (kind == QLatin1String("update_item") || kind == QLatin1String("item_updated"))
        event = updateItemEvent(payload);
    else if (kind == QLatin1String("delete_item") || kind == QLatin1String("item_deleted"))
        event = deleteItemEvent(payload);
    else if (kind == QLatin1String("sync"))
        event = WebSocketEvent::sync();
    return event.value_or(WebSocketEvent::unknown(rawText));
}

void WebSocketService::sendPing()
{
    zlog(kTag, QStringLiteral("Sending ping"));
    if (!m_socket)
        return;
    const qint64 expected = kPing.toUtf8().size();
    if (m_socket->sendTextMessage(kPing) != expected) {
        zlog(kTag, QStringLiteral("Ping failed: ") + m_socket->errorString());
        handleLoss(m_serial);
        return;
    }
    // An earlier unanswered ping keeps its deadline: a later one must not push it back.
    if (!m_pongTimeout.isActive())
        m_pongTimeout.start();
}

// Closes the held socket with 1001 (going away). None of its later reports reach us: its
// signals are cut and the serial moves on.
void WebSocketService::releaseSocket()
{
    ++m_serial;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        QTimer::singleShot(kReleasedSocketLifetime, socket, &QObject::deleteLater);
}

void WebSocketService::stopTimers()
{
    m_heartbeat.stop();
    m_pongTimeout.stop();
    m_handshakeTimeout.stop();
}

void WebSocketService::scheduleConnect(std::chrono::milliseconds delay)
{
    m_reconnectTimer.start(delay);
}

void WebSocketService::connectWithStoredIdentity()
{
    if (m_token && m_deviceId && !m_isIntentionallyClosed)
        connect(*m_token, *m_deviceId);
}
