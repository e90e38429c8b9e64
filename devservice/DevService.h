#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <memory>

class QHttpServer;

// A local Zelmio service for development and tests: REST (and later the live socket) on a
// loopback port, all state in memory. Tests start it in-process; `zelmio-devservice` runs it
// alone for `make run`.
class DevService final : public QObject
{
    Q_OBJECT

public:
    explicit DevService(QObject *parent = nullptr);
    ~DevService() override;

    // Listens on `address`:`port` (0 = any free port); returns the port, or 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }

    // "http://127.0.0.1:<port>" and "ws://127.0.0.1:<port>/ws".
    QString apiBaseUrl() const;
    QString wsBaseUrl() const;

private:
    void addRoutes();

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
};
