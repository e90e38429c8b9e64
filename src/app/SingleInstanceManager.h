#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Makes sure one copy of Zelmio runs per user. The first copy listens on a user-only local
// socket in $XDG_RUNTIME_DIR; a later copy hands its request (activate, or a "zelmio://" URL
// from its command line) to the first and then exits.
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

    QString socketPath() const { return m_socketPath; }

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
};
