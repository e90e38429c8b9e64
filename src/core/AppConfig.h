#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The system's settings: service addresses, the support e-mail and the publisher keys that
// installer packages are checked against. Build-time defaults (CMake cache values) are
// overridden by the environment; tests point the instance at the in-process dev service.
class AppConfig final
{
public:
    // The build-time defaults, overridden by the environment.
    AppConfig();

    QString apiBaseUrl() const { return m_apiBaseUrl; } // never with a trailing slash
    QString wsBaseUrl() const { return m_wsBaseUrl; }   // never with a trailing slash
    QString supportEmail() const { return m_supportEmail; }
    QStringList updatePublicKeyFiles() const { return m_updatePublicKeyFiles; }

    void setApiBaseUrl(const QString &url);
    void setWsBaseUrl(const QString &url);
    void setSupportEmail(const QString &email) { m_supportEmail = email; }
    void setUpdatePublicKeyFiles(const QStringList &files) { m_updatePublicKeyFiles = files; }

    // Problems that keep the application from starting, one sentence each; empty when sound.
    QStringList validate() const;

    // True for https/wss URLs, and for http/ws URLs whose host is a loopback address.
    static bool isAllowedServiceUrl(const QUrl &url, bool webSocket);
    static bool isLoopbackHost(const QString &host);

private:
    QString m_apiBaseUrl;
    QString m_wsBaseUrl;
    QString m_supportEmail;
    QStringList m_updatePublicKeyFiles;
};
