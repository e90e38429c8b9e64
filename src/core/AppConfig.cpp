/*
 * Builds the service settings from build-time defaults, each replaced by its environment variable
 * when that is non-empty, and strips trailing slashes from both service addresses in the
 * constructor and in the setters. validate() passes each address through describeUrlProblem, which
 * checks that it is present, then that it is a strict absolute URL, then the scheme rule in
 * isAllowedServiceUrl. The problem sentences come back in a fixed order, the API address first.
 * Plain http or ws passes only when isLoopbackHost accepts the host.
 */
#include "core/AppConfig.h"

#include "ZelmioConfig.h"

#include <QHostAddress>

namespace {

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString fromEnvironment(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset, so setting it to nothing falls back to the build default.
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString describeUrlProblem(const char *variable, const QString &text, bool webSocket)
{
    const QString name = QString::fromLatin1(variable);
    if (text.isEmpty())
        return name + QLatin1String(" is not set: no service address is built in.");
    // StrictMode makes a malformed text fail isValid(); a relative text such as "example" has no
    // host and is rejected as well.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return name + QLatin1String(" is not a valid absolute URL: ") + text;
    if (!AppConfig::isAllowedServiceUrl(url, webSocket)) {
        const QString secure = webSocket ? QStringLiteral("wss") : QStringLiteral("https");
        return name + QLatin1String(" must use ") + secure
               + QLatin1String(" (plain connections are allowed only to loopback hosts): ") + text;
    }
    // The empty string means no problem, and validate() drops it.
    return {};
}

} // namespace

AppConfig &AppConfig::shared()
{
    static AppConfig config;
    return config;
}

AppConfig::AppConfig()
    : m_apiBaseUrl(withoutTrailingSlashes(fromEnvironment("ZELMIO_API_BASE_URL", ZELMIO_DEFAULT_API_BASE_URL)))
    , m_wsBaseUrl(withoutTrailingSlashes(fromEnvironment("ZELMIO_WS_URL", ZELMIO_DEFAULT_WS_URL)))
    , m_supportEmail(fromEnvironment("ZELMIO_SUPPORT_EMAIL", ZELMIO_DEFAULT_SUPPORT_EMAIL))
    , m_updatePublicKeyFiles(QString::fromUtf8(ZELMIO_DEFAULT_UPDATE_PUBLIC_KEYS)
                                 .split(QLatin1Char(';'), Qt::SkipEmptyParts))
{
}

void AppConfig::setApiBaseUrl(const QString &url)
{
    m_apiBaseUrl = withoutTrailingSlashes(url);
}

void AppConfig::setWsBaseUrl(const QString &url)
{
    m_wsBaseUrl = withoutTrailingSlashes(url);
}

QStringList AppConfig::validate() const
{
    QStringList problems;
    for (const QString &problem : {describeUrlProblem("ZELMIO_API_BASE_URL", m_apiBaseUrl, false),
                                   describeUrlProblem("ZELMIO_WS_URL", m_wsBaseUrl, true)}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

bool AppConfig::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool AppConfig::isAllowedServiceUrl(const QUrl &url, bool webSocket)
{
    // The scheme is lowered first, so "HTTPS" matches "https".
    const QString scheme = url.scheme().toLower();
    const QLatin1String secure(webSocket ? "wss" : "https");
    const QLatin1String plain(webSocket ? "ws" : "http");
    // The secure scheme needs only a host; it may be any host, not just a loopback one.
    if (scheme == secure)
        return !url.host().isEmpty();
    return scheme == plain && isLoopbackHost(url.host());
}
