#pragma once

#include "platform/KeyringWriteThrough.h"
#include "platform/SecretStore.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The session token: read from the keyring once at launch, then held in memory so that every
// request can ask for it synchronously; each change is written through to the keyring, one
// keyring call at a time, so that the keyring always ends up holding the latest value.
//
// Without a Secret Service the token lives in memory for this run only (and a warning says so):
// it is never written to a plain file. A token that an earlier installation left in the file
// "auth.token" of the support folder is moved into the keyring and the file deleted.
class SessionTokenStore final : public QObject
{
    Q_OBJECT

public:
    // `keyring` (the desktop's Secret Service in the application) must outlive the store.
    explicit SessionTokenStore(SecretStore &keyring, QObject *parent = nullptr);

    // Reads the keyring item (and migrates the old token file). A change made meanwhile wins.
    QCoro::Task<void> load();

    std::optional<QString> token() const { return m_token; }
    void save(const QString &token);
    // Forgets the token, removes the keyring item and a leftover token file.
    void clear();

    // Resolves once every change so far has reached the keyring (or failed to).
    QCoro::Task<void> waitForWrites();

    // The keyring item's account name and the old installation's file name.
    static QString keyringKey();
    static QString legacyFileName();

Q_SIGNALS:
    void writesSettled();

private:
    void scheduleWrite();
    void written(const std::optional<QString> &wanted, const SecretStore::Result &result, bool newerWaiting);
    void adoptLegacyFile();
    void finishLegacyMigration();
    void warnNoKeyring();

    SecretStore &m_keyring;
    std::optional<QString> m_token;
    quint64 m_generation = 0;     // bumped by every save() and clear()
    KeyringWriteThrough m_writes;
    bool m_legacyFilePending = false; // delete the old file once the keyring holds its token
    bool m_warnedNoKeyring = false;
};
