#include "app/SingleInstanceManager.h"

#include "core/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
// Another copy writes one short message and hangs up: more connections at once, or one held
// open longer, is nobody this copy needs to serve.
constexpr int kMaxConnections = 8;
constexpr qint64 kMaxMessageBytes = 16 * 1024;
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kUrlPrefix = QByteArrayLiteral("url ");

// A folder only this user can enter: a real folder (not a link), owned by us, mode 0700.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

// Where the socket lives: the runtime folder when it is private, else a folder of our own in
// the user's own cache folder, made here with mode 0700 (never a fixed name in the shared
// temporary folder, which another local user could make first). A folder that is not private
// is never used: the copy then runs without the check.
QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString fallback = cache + QLatin1String("/zelmio");
    if (!cache.isEmpty()) {
        QDir().mkpath(cache);
        mkdir(QFile::encodeName(fallback).constData(), 0700); // fails harmlessly when it exists
        if (isPrivateFolder(fallback))
            return fallback;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("Single-instance check off: ") + fallback
                                      + QStringLiteral(" is not a private folder of this user");
    return {};
}

} // namespace

SingleInstanceManager::SingleInstanceManager(QObject *parent)
    : SingleInstanceManager(defaultSocketName(), parent)
{
}

SingleInstanceManager::SingleInstanceManager(const QString &socketName, QObject *parent)
    : QObject(parent)
{
    const QString folder = socketFolder();
    if (!folder.isEmpty())
        m_socketPath = folder + QLatin1Char('/') + socketName;
}

SingleInstanceManager::~SingleInstanceManager() = default;

QString SingleInstanceManager::defaultSocketName()
{
    return QStringLiteral("app.zelmio.Zelmio.socket");
}

bool SingleInstanceManager::ensureSingleInstance(const QStringList &urls)
{
    if (m_socketPath.isEmpty())
        return true; // no safe place for the socket: running twice beats handing over to a stranger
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
    return !m_socketPath.isEmpty() && isAnotherCopyRunning() && handOver(urls);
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
            if (m_openConnections >= kMaxConnections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++m_openConnections;
            QTimer::singleShot(m_connectionTimeout, socket, &QLocalSocket::abort);
            // The other copy writes and hangs up at once: read what arrived before the
            // connection was picked up, and what is still buffered when it closes.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessages(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                readMessages(socket);
                --m_openConnections;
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
