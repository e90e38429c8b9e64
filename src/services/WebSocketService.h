#pragma once

#include "models/WebSocketEvent.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class AppConfig;
class QWebSocket;

// The live-update socket: one connection at a time to "<ws base>/<token>/<deviceId>" while the
// user is signed in. Every event is announced as Notifications::webSocketMessage. A ping every
// 30 s must be answered within 10 s; each lost connection is handled once and leads to exactly
// one new attempt 5 s later, until disconnect() (which closes with 1001, going away). An opening
// handshake that is not answered within the ping's 10 s counts as a loss too.
class WebSocketService final : public QObject
{
    Q_OBJECT

public:

    explicit WebSocketService(const AppConfig &config, QObject *parent = nullptr);
    ~WebSocketService() override;

    // connect() and disconnect() hide QObject's members of the same name inside this class:
    // signal connections here are written QObject::connect(...).

    // Opens a new connection (releasing any held one) and cancels a pending reconnect.
    void connect(const QString &token, const QString &deviceId);
    // Closes for good, until the next connect(); cancels a pending reconnect. Emits nothing.
    void disconnect();
    // Closes, then connects again with the stored token and device id after a short delay.
    void reconnect();

    bool isConnected() const { return m_isConnected; }

    // Turns one JSON object message into an event; `rawText` is the message as received.
    static WebSocketEvent parseEvent(const QJsonObject &json, const QString &rawText);

    // Delays, injectable so tests run in milliseconds.
    void setHeartbeatInterval(std::chrono::milliseconds interval);
    void setPongTimeout(std::chrono::milliseconds timeout) { m_pongTimeout.setInterval(timeout); }
    void setHandshakeTimeout(std::chrono::milliseconds timeout) { m_handshakeTimeout.setInterval(timeout); }
    // A message or frame larger than this closes the connection (a loss like any other).
    void setMaxMessageBytes(qint64 bytes) { m_maxMessageBytes = bytes; }
    static constexpr qint64 kMaxMessageBytes = 8LL * 1024 * 1024;
    void setReconnectDelay(std::chrono::milliseconds delay) { m_reconnectDelay = delay; }
    void setManualReconnectDelay(std::chrono::milliseconds delay) { m_manualReconnectDelay = delay; }
    std::chrono::milliseconds heartbeatInterval() const { return m_heartbeat.intervalAsDuration(); }
    std::chrono::milliseconds pongTimeout() const { return m_pongTimeout.intervalAsDuration(); }
    std::chrono::milliseconds reconnectDelay() const { return m_reconnectDelay; }
    std::chrono::milliseconds manualReconnectDelay() const { return m_manualReconnectDelay; }

signals:
    // Each event message, before "webSocketMessage" is posted.
    void messageReceived(const WebSocketEvent &event);
    void connected();
    void disconnected(); // after each lost connection

private:
    void handleOpened(quint64 serial);
    void handleLoss(quint64 serial);
    void handleText(quint64 serial, const QString &text);
    void handleBinary(quint64 serial, const QByteArray &bytes);
    void handleMessage(const QString &text);
    void sendPing();
    void releaseSocket();
    void stopTimers();
    void scheduleConnect(std::chrono::milliseconds delay);
    void connectWithStoredIdentity();

    const AppConfig &m_config;
    QPointer<QWebSocket> m_socket;
    quint64 m_serial = 0; // names the current socket; reports from released sockets carry older ones
    std::optional<QString> m_token;
    std::optional<QString> m_deviceId;
    QTimer m_heartbeat;
    QTimer m_pongTimeout;
    QTimer m_handshakeTimeout; // from open() until the upgrade is answered
    qint64 m_maxMessageBytes = kMaxMessageBytes;
    QTimer m_reconnectTimer; // the one pending attempt, after a loss or a reconnect()
    std::chrono::milliseconds m_reconnectDelay{5000};
    std::chrono::milliseconds m_manualReconnectDelay{1000};
    bool m_isIntentionallyClosed = false;
    bool m_isConnected = false;
};
