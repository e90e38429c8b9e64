#pragma once

#include "DevService.h"
#include "models/ClipboardEntry.h"
#include "support/MemorySecretStore.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The dev service in-process on loopback, the REST client pointed at it, and a fresh signed-in
// account for every test (reset()), with no first-page cache, drafts or cached images left over.
class ServiceFixture final
{
public:
    ServiceFixture();
    ~ServiceFixture();

    void reset();
    // The same with an account of this e-mail address and password.
    void reset(const QString &email, const QString &password);
    // Sign-out as the app does it: the session token is forgotten.
    void signOut();
    // Points the app's REST client and its live events at this service. A fixture, when made,
    // points the REST client alone at its service.
    void makeCurrent();
    // Opens the app's live-event socket to this service (made current) with the app's session
    // token, as the device `deviceId`; false when it is not connected within 30 s. It stays
    // open until the caller disconnects it.
    bool connectLiveEvents(const QString &deviceId);

    DevService &service() { return m_service; }
    DevItemRoutes &routes() { return m_service.itemRoutes(); }

    // Items stored on the service through the REST client, as another device would.
    ClipboardEntry addText(const QString &content, bool bookmarked = false);
    ClipboardEntry addImage(const QColor &colour, QSize size = {4, 4});
    QString addCategory(const QString &name);

    // Requests the routes received, as "METHOD path" (query left out), in order.
    QStringList requestLines();
    int countRequests(const QByteArray &method, const QString &pathPrefix);

    static QByteArray pngBytes(const QColor &colour, QSize size = {4, 4});

private:
    DevService m_service;
    // The services' keyring, which must be a memory one (fakeParts({.keyring = true})).
    MemorySecretStore &m_secrets = memoryKeyring();
    QString m_token;
    int m_accounts = 0;
};

// Waits until the view model's current load has ended, categories included: after a selection
// or a sync the load starts on a later turn and ends with a category reload.
void waitForLoad(MainViewModel &vm);

QStringList idsOf(const QList<ClipboardEntry> &entries);

} // namespace TestSupport
