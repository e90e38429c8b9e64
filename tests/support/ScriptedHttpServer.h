#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace TestSupport {

// A tiny HTTP/1.1 server on loopback that answers each path with a scripted reply, for tests
// that need replies the dev service never gives (a 500, a malformed body, no answer at all) or
// need to hold a reply back until the test releases it. Real sockets, real HTTP.
class ScriptedHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    struct Request
    {
        QByteArray method;
        QString path;
        QByteArray contentType;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // by lower-case name
    };
    enum class Mode {
        Answer,   // reply at once
        Hold,     // keep requests until releaseHeld()
        Silent,   // never answer (the client's time-out ends the request)
    };

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    // Listens on 127.0.0.1 on a free port; returns it (0 on failure).
    quint16 start();
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // The reply for `path` (without query); unscripted paths answer 404.
    void setReply(const QString &path, const Reply &reply);
    void setMode(Mode mode) { m_mode = mode; }
    // Answers every held request (or the oldest one) with the replies scripted now.
    void releaseHeld();
    void releaseOldest();
    int heldCount() const { return int(m_held.size()); }

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QTcpSocket *, QString>> m_held;
    QList<Request> m_requests;
    Mode m_mode = Mode::Answer;
};

} // namespace TestSupport
