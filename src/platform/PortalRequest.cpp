#include "platform/PortalRequest.h"

#include "core/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>

Q_LOGGING_CATEGORY(lcPortal, "zelmio.portal")

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal names a request after the caller's unique bus name (":1.42" -> "1_42").
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalRequest::kPath + QLatin1String("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *context, Done done)
    : m_bus(bus)
    , m_context(context)
    , m_done(std::move(done))
{
    // Lives as long as its context at most; a context gone before the answer drops it.
    if (context)
        connect(context, &QObject::destroyed, this, [this] {
            m_context = nullptr;
            m_finished = true;
            deleteLater();
        });
}

QString PortalRequest::objectPath(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QString PortalRequest::newToken(QStringView purpose)
{
    static std::atomic<quint32> counter{0};
    return QStringLiteral("zelmio_%1_%2").arg(purpose).arg(++counter);
}

void PortalRequest::call(const QDBusConnection &bus, const QString &interface, const QString &method,
                         const QVariantList &arguments, QVariantMap options, QObject *context, Done done)
{
    auto *request = new PortalRequest(bus, context, std::move(done));
    const QString token = newToken(u"request");
    options.insert(QStringLiteral("handle_token"), token);
    if (!request->listenAt(requestPath(bus, token))) {
        QMetaObject::invokeMethod(request, [request] { request->finish(Failed, {}); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(QVariantList(arguments) << options);
    // A dialog may stay open as long as the user likes; the call itself answers at once.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request, interface, method](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            qCWarning(lcPortal).noquote() << QStringLiteral("%1.%2 failed: %3")
                                                 .arg(interface, method, reply.error().message());
            request->finish(Failed, {});
            return;
        }
        // Portals older than the handle_token option put the request elsewhere.
        const QString path = reply.value().path();
        if (path != request->m_path && !request->m_finished && !request->listenAt(path))
            request->finish(Failed, {});
    });
}

bool PortalRequest::listenAt(const QString &path)
{
    if (!m_path.isEmpty())
        m_bus.disconnect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    m_path = path;
    return m_bus.connect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap &results)
{
    finish(response, results);
}

void PortalRequest::finish(uint response, const QVariantMap &results)
{
    if (m_finished)
        return;
    m_finished = true;
    m_bus.disconnect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    deleteLater();
    if (m_context && m_done)
        m_done(response, results);
}
