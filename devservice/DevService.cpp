/*
 * Owns the HTTP server, the shared DevStore and the route-group objects, each built in addRoutes
 * against that same server and store. Routes exist from construction on; start only begins
 * listening.
 */
#include "DevService.h"

#include "DevHttp.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonObject>

DevService::DevService(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QHttpServer>())
{
    addRoutes();
}

DevService::~DevService() = default;

quint16 DevService::start(quint16 port, const QHostAddress &address)
{
    // listen gives the port actually bound, which is the free one chosen when 0 was asked for, or
    // 0 on failure.
    m_port = m_server->listen(address, port);
    return m_port;
}

QString DevService::apiBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString DevService::wsBaseUrl() const
{
    return QStringLiteral("ws://127.0.0.1:") + QString::number(m_port) + QStringLiteral("/ws");
}

void DevService::addRoutes()
{
    m_server->route(QStringLiteral("/health"), QHttpServerRequest::Method::Get, [] {
        return DevHttp::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    // The hub registers its "/ws" route on this server as it is built.
    m_liveHub = std::make_unique<DevLiveHub>(*m_server, m_store);
    m_updates = std::make_unique<DevUpdateRoutes>(*m_server, m_store);
    m_authRoutes = std::make_unique<DevAuthRoutes>(*m_server, m_store);
    m_itemRoutes = std::make_unique<DevItemRoutes>(*m_server, m_store);
}
