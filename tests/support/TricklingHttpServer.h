#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace TestSupport {

// A loopback HTTP server that answers slowly on purpose: it writes `head` at once, then the
// bytes of `body` one at a time every `interval`, and never closes the connection itself. With
// an empty head and body it accepts and stays silent; with a zero interval it writes everything
// at once. For the services that accept a connection and then stall or trickle.
class TricklingHttpServer final : public QObject
{
    Q_OBJECT

public:
    TricklingHttpServer(QByteArray head, QByteArray body, std::chrono::milliseconds interval);
    ~TricklingHttpServer() override;

    QString baseUrl() const; // "http://127.0.0.1:<port>"
    int requestCount() const { return m_requests; }

    // A reply head for `status` announcing `length` body bytes.
    static QByteArray headFor(int status, qint64 length);

private:
    void accept();
    void tick();

    struct Client
    {
        QPointer<QTcpSocket> socket;
        qsizetype sent = 0;
    };

    QTcpServer m_server;
    QTimer m_timer;
    QList<Client> m_clients;
    QByteArray m_head;
    QByteArray m_body;
    std::chrono::milliseconds m_interval;
    int m_requests = 0;
};

} // namespace TestSupport
