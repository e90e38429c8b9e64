#pragma once

#include "DevAuthRoutes.h"
#include "DevItemRoutes.h"
#include "DevLiveHub.h"
#include "DevStore.h"
#include "DevUpdateRoutes.h"

#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <memory>

class QHttpServer;

// A local Zelmio service for development and tests: REST and the live socket on one loopback
// port, all state in memory. Tests start it in-process; `zelmio-devservice` runs it alone for
// `make run`. Each route group (sign-in, items and categories, live events, updates) lives in
// its own class and registers its routes on server().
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

    QHttpServer &server() { return *m_server; }
    DevStore &store() { return m_store; }
    DevLiveHub &liveHub() { return *m_liveHub; }
    DevUpdateRoutes &updates() { return *m_updates; }
    DevAuthRoutes &authRoutes() { return *m_authRoutes; }
    DevItemRoutes &itemRoutes() { return *m_itemRoutes; }

private:
    void addRoutes();

    DevStore m_store;
    std::unique_ptr<QHttpServer> m_server;
    std::unique_ptr<DevLiveHub> m_liveHub;
    std::unique_ptr<DevUpdateRoutes> m_updates;
    std::unique_ptr<DevAuthRoutes> m_authRoutes;
    std::unique_ptr<DevItemRoutes> m_itemRoutes;
    quint16 m_port = 0;
};
