#pragma once

#include "DevSigningKey.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class DevStore;
class QHttpServer;

// The dev service's updates: POST "/version/check" answers the configured version reply to a
// signed-in caller, and "/downloads/<file>" serves published installer packages (GET and HEAD)
// with their detached signatures at "/downloads/<file>.sig", signed by a key made for this run.
// Anything else under "/downloads/" is an HTML 404 page, like a real web server's.
class DevUpdateRoutes final
{
public:
    // The version-check request as it arrived, for tests.
    struct CheckRequest
    {
        QByteArray authorization;
        QByteArray contentType;
        QByteArray body;
    };

    DevUpdateRoutes(QHttpServer &server, DevStore &store);

    // The reply to a signed-in caller; {"update_available": false} until set.
    void setVersionReply(const QJsonObject &reply) { m_versionReply = reply; }
    // Serves `bytes` as "/downloads/<fileName>" and its signature as "<fileName>.sig".
    void publishPackage(const QString &fileName, const QByteArray &bytes);
    // Replaces the served signature of `fileName`; a null array serves none (404).
    void setSignature(const QString &fileName, const QByteArray &signature);
    void removePackage(const QString &fileName);
    // What "/downloads/<fileName>" serves (a package or a ".sig"); null when nothing.
    QByteArray servedFile(const QString &fileName) const { return m_files.value(fileName); }

    const DevSigningKey &signingKey() const { return m_key; }

    QList<CheckRequest> checkRequests() const { return m_checkRequests; }
    // Every request under "/downloads/", as "<METHOD> <file>".
    QStringList downloadRequests() const { return m_downloadRequests; }

private:
    void addRoutes(QHttpServer &server);

    DevStore &m_store;
    DevSigningKey m_key;
    QJsonObject m_versionReply{{QStringLiteral("update_available"), false}};
    QHash<QString, QByteArray> m_files; // packages and signatures by file name
    QList<CheckRequest> m_checkRequests;
    QStringList m_downloadRequests;
};
