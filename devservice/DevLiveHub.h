#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class DevStore;
class QHttpServer;
class QWebSocket;

// The dev service's live-event socket: "/ws/<token>/<deviceId>" upgraded on the REST port.
// A connection whose token the store does not know is closed at once (policy violation); a
// path of another form is answered 404 without an upgrade.
// Pings ({"type":"ping"}) are answered with {"type":"pong"}; the store's item changes are
// forwarded to the account's other connected devices, never to the one that made the change.
class DevLiveHub final : public QObject
{
    Q_OBJECT

public:
    DevLiveHub(QHttpServer &server, DevStore &store, QObject *parent = nullptr);
    ~DevLiveHub() override;

    // Test hooks.
    void setAnswersPings(bool answers) { m_answersPings = answers; }
    int connectionsSeen() const { return m_connectionsSeen; } // every upgrade, refused ones too
    int openConnections() const { return int(m_connections.size()); }
    // The most accepted connections that were open at the same time.
    int peakOpenConnections() const { return m_peakOpenConnections; }
    int pingsReceived() const { return m_pingsReceived; }
    // The close code each accepted connection ended with, in the order they ended.
    QList<int> closeCodes() const { return m_closeCodes; }
    // Ends every open connection: abruptly (TCP reset, no close frame) or with a close frame
    // carrying `closeCode`.
    void dropConnections(bool abrupt, int closeCode = 1000);
    // Drops every open connection each `milliseconds` (0 stops), abruptly and with a close
    // frame in turn, as a flaky network and a restarting service would.
    void dropConnectionsEvery(int milliseconds);
    // Sends raw frames to every open connection (malformed input for the client's tests).
    void sendTextToAll(const QString &text);
    void sendBinaryToAll(const QByteArray &bytes);

Q_SIGNALS:
    void connectionOpened(const QString &deviceId);
    void connectionRefused();
    void connectionClosed(const QString &deviceId, int closeCode);
    void textReceived(const QString &deviceId, const QString &text);

private:
    struct Connection {
        QWebSocket *socket = nullptr;
        qint64 accountId = 0;
        QString token;
        QString deviceId;
    };

    void acceptPending();
    void admit(QWebSocket *socket);
    void handleText(QWebSocket *socket, const QString &text);
    void handleClosed(QWebSocket *socket);
    Connection *connectionOf(const QWebSocket *socket);

    // Sends {"event": kind, "data": data} to the account's devices other than the origin.
    void broadcast(qint64 accountId, const QString &originToken, const QString &originDeviceId,
                   const QString &kind, const QJsonObject &data);

    QHttpServer &m_server;
    DevStore &m_store;
    QList<Connection> m_connections;
    QList<int> m_closeCodes;
    int m_connectionsSeen = 0;
    int m_pingsReceived = 0;
    int m_peakOpenConnections = 0;
    QTimer m_dropTimer;
    bool m_nextDropAbrupt = true;
    bool m_answersPings = true;
};
