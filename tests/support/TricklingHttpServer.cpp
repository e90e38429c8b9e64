/*
 * Serves one canned reply per connection on loopback. accept() takes each new socket and, once a
 * full request head has arrived, writes the head and then either the whole body or registers the
 * socket. tick() then sends each registered socket its next body byte on every timer interval.
 * Sockets are children of the server and are tracked through QPointer, so a destroyed one is
 * skipped.
 */
#include "support/TricklingHttpServer.h"

#include <QTcpSocket>

namespace TestSupport {

TricklingHttpServer::TricklingHttpServer(QByteArray head, QByteArray body, std::chrono::milliseconds interval)
    : m_head(std::move(head))
    , m_body(std::move(body))
    , m_interval(interval)
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &TricklingHttpServer::accept);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &TricklingHttpServer::tick);
}

TricklingHttpServer::~TricklingHttpServer()
{
    for (const Client &client : std::as_const(m_clients)) {
        if (client.socket)
            client.socket->abort();
    }
}

QString TricklingHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray TricklingHttpServer::headFor(int status, qint64 length)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n\r\n";
}

void TricklingHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // One request per connection is all these tests send; its end is the blank line.
            const QByteArray request = socket->readAll();
            // A property on the socket marks it answered, so later data on the same connection
            // gets no second reply.
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            ++m_requests;
            socket->write(m_head);
            if (m_interval.count() == 0) {
                socket->write(m_body);
                return;
            }
            m_clients.append({socket, 0});
            if (!m_timer.isActive())
                m_timer.start();
        });
    }
}

void TricklingHttpServer::tick()
{
    for (Client &client : m_clients) {
        // The timer keeps running once every body is sent; each client's counter just stops at the
        // body size. With a 3-byte body, the first three ticks send one byte each and later ticks
        // send nothing.
        if (client.socket && client.sent < m_body.size())
            client.socket->write(m_body.mid(client.sent++, 1));
    }
}

} // namespace TestSupport
