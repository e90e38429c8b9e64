#include "app/SingleInstanceManager.h"

#include "app/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr qint64 kMaxMessageBytes = 16 * 1024;
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kUrlPrefix = QByteArrayLiteral("url ");

QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QLatin1String("/zelmio-") + QString::number(getuid());
    QDir().mkpath(dir);
    return dir;
}

} // namespace

SingleInstanceManager::SingleInstanceManager(QObject *parent)
    : SingleInstanceManager(defaultSocketName(), parent)
{
}

SingleInstanceManager::SingleInstanceManager(const QString &socketName, QObject *parent)
    : QObject(parent)
    , m_socketPath(runtimeDir() + QLatin1Char('/') + socketName)
{
}

SingleInstanceManager::~SingleInstanceManager() = default;

QString SingleInstanceManager::defaultSocketName()
{
    return QStringLiteral("app.zelmio.Zelmio.socket");
}

bool SingleInstanceManager::ensureSingleInstance(const QStringList &urls)
{
    // The lock keeps two copies started at once from both deciding they are first.
    QLockFile lock(m_socketPath + QLatin1String(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(3000))
        return true; // cannot decide: running twice beats not running at all

    if (isAnotherCopyRunning()) {
        handOver(urls);
        return false;
    }
    return listen();
}

bool SingleInstanceManager::forwardToRunningCopy(const QStringList &urls)
{
    return isAnotherCopyRunning() && handOver(urls);
}

bool SingleInstanceManager::isAnotherCopyRunning() const
{
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (!probe.waitForConnected(kConnectTimeoutMs))
        return false;
    probe.disconnectFromServer();
    return true;
}

bool SingleInstanceManager::handOver(const QStringList &urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        qCWarning(lcApp).noquote() << QStringLiteral("Could not reach the running copy: ") + socket.errorString();
        return false;
    }
    QByteArray message;
    if (urls.isEmpty())
        message = kActivate + '\n';
    for (const QString &url : urls)
        message += kUrlPrefix + url.toUtf8() + '\n';
    socket.write(message);
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return sent;
}

bool SingleInstanceManager::listen()
{
    // Nobody answered: a socket file left behind by a crashed copy is removed first.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcApp).noquote() << QStringLiteral("Single-instance socket unavailable: ") + m_server->errorString();
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The other copy writes and hangs up at once: read what arrived before the
            // connection was picked up, and what is still buffered when it closes.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessages(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                readMessages(socket);
                socket->deleteLater();
            });
            readMessages(socket);
        }
    });
    return true;
}

void SingleInstanceManager::readMessages(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        qCWarning(lcApp).noquote() << QStringLiteral("Dropped an oversized message from another copy");
        socket->abort();
        return;
    }
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line == kActivate) {
            Q_EMIT activationRequested();
        } else if (line.startsWith(kUrlPrefix)) {
            Q_EMIT urlReceived(QString::fromUtf8(line.mid(kUrlPrefix.size())));
        } else {
            qCWarning(lcApp).noquote() << QStringLiteral("Dropped an unknown message from another copy");
        }
    }
}
