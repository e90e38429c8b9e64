#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

// Makes sure one copy of Zelmio runs per user. The first copy listens on a user-only local
// socket in $XDG_RUNTIME_DIR (or a private folder of its own in the user's cache folder); a later
// copy hands its request (activate, or a "zelmio://" URL from its command line) to the first
// and then exits. Without a folder that only this user can enter there is no check at all.
class SingleInstanceManager final : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceManager(QObject *parent = nullptr);
    explicit SingleInstanceManager(const QString &socketName, QObject *parent = nullptr);
    ~SingleInstanceManager() override;

    // True when this copy may run (it now listens). False when another copy runs: `urls` (or a
    // plain activation when empty) was handed to it, or could not be, and this copy should exit.
    bool ensureSingleInstance(const QStringList &urls = {});
    // Hands `urls` (or an activation) to a copy that is already running, without ever becoming
    // the running copy; false when none runs or it could not be reached.
    bool forwardToRunningCopy(const QStringList &urls);

    // Empty when no private folder could hold the socket.
    QString socketPath() const { return m_socketPath; }
    // How long the running copy serves one connection (2 s); tests shorten it.
    void setConnectionTimeout(std::chrono::milliseconds timeout) { m_connectionTimeout = timeout; }

    static QString defaultSocketName();

Q_SIGNALS:
    void activationRequested();
    void urlReceived(const QString &url);

private:
    bool handOver(const QStringList &urls);
    bool isAnotherCopyRunning() const;
    bool listen();
    void readMessages(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    int m_openConnections = 0;
    std::chrono::milliseconds m_connectionTimeout{2000};
};
