/*
 * Accepts loopback connections and buffers each socket's bytes until a full request, body
 * included, has arrived. It records the request, then answers, holds or ignores it according to
 * the mode. Replies are looked up by path when answered, so a held request gets what was scripted
 * before its release. A socket that disconnects loses its buffer and any held entry.
 */
#include "support/ScriptedHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace TestSupport {

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

QByteArray headerValue(const QList<QByteArray> &lines, QByteArrayView name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Names compare case-insensitively and the first match wins. A line with no colon, or
        // starting with one, is skipped.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Unlisted codes still get a well-formed status line, with a generic phrase.
    default: return "Status";
    }
}

} // namespace

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::acceptConnections);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::start()
{
    // Port 0 lets the system choose a free port.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return m_server.serverPort();
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void ScriptedHttpServer::setReply(const QString &path, const Reply &reply)
{
    m_replies.insert(path, reply);
}

void ScriptedHttpServer::releaseHeld()
{
    // The whole list is taken and m_held emptied before any answer is written.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, path] : held)
        answer(socket, path);
}

void ScriptedHttpServer::releaseOldest()
{
    if (m_held.isEmpty())
        return;
    const auto [socket, path] = m_held.takeFirst();
    answer(socket, path);
}

void ScriptedHttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // A held request whose client went away is dropped, so a later release does not answer
            // it.
            m_held.removeIf([socket](const auto &entry) { return entry.first == socket; });
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf(kHeaderEnd);
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // A missing Content-Length parses as 0, so a request without a body is complete at the blank
    // line.
    const qsizetype length = headerValue(lines, "Content-Length").toLongLong();
    const qsizetype bodyStart = headerEnd + kHeaderEnd.size();
    // Example: headers ending at index 100 with Content-Length 5 need at least 109 bytes (100 + 4
    // + 5) before parsing starts.
    if (buffer.size() < bodyStart + length)
        return;

    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    // Parsing the target as a URL drops the query, so "/items?page=2" is recorded and looked up as
    // "/items".
    request.path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    request.contentType = headerValue(lines, "Content-Type");
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    request.body = buffer.mid(bodyStart, length);
    buffer.clear();
    m_requests.append(request);
    Q_EMIT requestReceived(request.path);

    switch (m_mode) {
    case Mode::Answer:
        answer(socket, request.path);
        break;
    case Mode::Hold:
        m_held.append({socket, request.path});
        break;
    case Mode::Silent:
        break;
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    // An unscripted path gets a 404 with a JSON detail body.
    const Reply reply = m_replies.value(path, Reply{404, QByteArrayLiteral("{\"detail\":\"Not Found\"}")});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                          + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Together with "Connection: close", this gives each request a connection of its own.
    socket->disconnectFromHost();
}

} // namespace TestSupport
