#pragma once

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// "zelmio.portal": the desktop portals (the shortcut, the remote keyboard).
Q_DECLARE_LOGGING_CATEGORY(lcPortal)

// One call of a desktop-portal method that answers later: the portal returns a Request object
// at once and emits its Response signal when the user or the desktop has decided. The Response
// is listened for before the call goes out (the request's path is known from our own token), so
// an answer that comes at once is not missed, and only the portal's own bus name may answer.
class PortalRequest final : public QObject
{
    Q_OBJECT

public:
    // What the Response carries: 0 granted, 1 cancelled by the user, 2 ended another way (a
    // call the portal refused or that never reached it is reported as 2 as well).
    enum Outcome : uint { Granted = 0, Cancelled = 1, Failed = 2 };
    using Done = std::function<void(uint response, const QVariantMap &results)>;

    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

    // Calls `method` of `interface` with `arguments` followed by `options` (to which the
    // request's handle_token is added); `done` runs once on the main loop, unless `context`
    // has gone by then.
    static void call(const QDBusConnection &bus, const QString &interface, const QString &method,
                     const QVariantList &arguments, QVariantMap options, QObject *context, Done done);

    // An object path in a result: some portals send it as "o", others as "s".
    static QString objectPath(const QVariant &value);

    // A token for a request or session path element: unique in this process, letters, digits
    // and '_' only.
    static QString newToken(QStringView purpose);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    PortalRequest(const QDBusConnection &bus, QObject *context, Done done);
    bool listenAt(const QString &path);
    void finish(uint response, const QVariantMap &results);

    QDBusConnection m_bus;
    QString m_path;
    QObject *m_context;
    Done m_done;
    bool m_finished = false;
};
