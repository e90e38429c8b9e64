#include "services/SessionTokenStore.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "services/SupportFolder.h"

#include <QFile>

namespace {

std::optional<QString> usableToken(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString legacyFilePath()
{
    return SupportFolder::file(SessionTokenStore::legacyFileName());
}

} // namespace

SessionTokenStore::SessionTokenStore(SecretStore &keyring, QObject *parent)
    : QObject(parent)
    , m_keyring(keyring)
    , m_writes(keyring, keyringKey(), lcAuth,
               [this](const std::optional<QString> &wanted, const SecretStore::Result &result, bool newerWaiting) {
                   written(wanted, result, newerWaiting);
               })
{
    // The store lives as long as its owner, the process-wide AuthService.
    connect(&m_writes, &KeyringWriteThrough::writesSettled, this, &SessionTokenStore::writesSettled);
}

QString SessionTokenStore::keyringKey()
{
    return QStringLiteral("auth.token");
}

QString SessionTokenStore::legacyFileName()
{
    return QStringLiteral("auth.token");
}

QCoro::Task<void> SessionTokenStore::load()
{
    const quint64 generation = m_generation;
    const SecretStore::Result result = co_await m_keyring.read(keyringKey());
    if (generation != m_generation)
        co_return; // signed in or out while the keyring answered: that is newer

    switch (result.status) {
    case SecretStore::Status::Ok:
        m_token = usableToken(result.value);
        if (m_token)
            QFile::remove(legacyFilePath()); // an older token left in the clear: never needed again
        else
            adoptLegacyFile();
        break;
    case SecretStore::Status::NotFound:
        adoptLegacyFile();
        break;
    case SecretStore::Status::Unavailable:
        warnNoKeyring();
        adoptLegacyFile();
        break;
    case SecretStore::Status::Failed:
        // The item may exist behind a locked keyring: leave an old file alone rather than let
        // it shadow a newer token.
        qCWarning(lcAuth).noquote() << QStringLiteral("Could not read the session token from the keyring: ") + result.error;
        break;
    }
}

// A token an earlier installation kept in a plain file: use it, and move it into the keyring.
// The file goes only once the keyring holds the token, so a missing keyring loses nothing.
void SessionTokenStore::adoptLegacyFile()
{
    const QString path = legacyFilePath();
    const std::optional<QString> text = LocalFile::readTrimmedText(path);
    if (!text)
        return;
    m_token = usableToken(*text);
    if (!m_token) {
        QFile::remove(path);
        return;
    }
    m_legacyFilePending = true;
    ++m_generation;
    scheduleWrite();
}

void SessionTokenStore::finishLegacyMigration()
{
    if (!m_legacyFilePending)
        return;
    m_legacyFilePending = false;
    QFile::remove(legacyFilePath());
    qCInfo(lcAuth).noquote() << QStringLiteral("Moved the session token of an earlier installation into the keyring");
}

void SessionTokenStore::save(const QString &token)
{
    m_token = token.trimmed();
    m_legacyFilePending = false;
    ++m_generation;
    scheduleWrite();
}

void SessionTokenStore::clear()
{
    m_token.reset();
    m_legacyFilePending = false;
    ++m_generation;
    QFile::remove(legacyFilePath());
    scheduleWrite();
}

// One keyring call at a time, always for the latest value, so a sign-out right after a sign-in
// can never leave the older token behind.
void SessionTokenStore::scheduleWrite()
{
    m_writes.write(m_token);
}

void SessionTokenStore::written(const std::optional<QString> &wanted, const SecretStore::Result &result,
                                bool newerWaiting)
{
    switch (result.status) {
    case SecretStore::Status::Ok:
    case SecretStore::Status::NotFound:
        if (wanted && !newerWaiting)
            finishLegacyMigration();
        break;
    case SecretStore::Status::Unavailable:
        warnNoKeyring();
        break;
    case SecretStore::Status::Failed:
        qCWarning(lcAuth).noquote()
            << (wanted ? QStringLiteral("Could not store the session token in the keyring: ")
                       : QStringLiteral("Could not remove the session token from the keyring: "))
                   + result.error;
        break;
    }
}

QCoro::Task<void> SessionTokenStore::waitForWrites()
{
    return m_writes.waitForWrites();
}

void SessionTokenStore::warnNoKeyring()
{
    if (m_warnedNoKeyring)
        return;
    m_warnedNoKeyring = true;
    qCWarning(lcAuth).noquote() << QStringLiteral("No Secret Service is available; the session token is kept in "
                                                  "memory for this run only");
}
