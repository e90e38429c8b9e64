#include "platform/PortalRestoreToken.h"

#include "platform/KeyringWriteThrough.h"
#include "platform/PortalRequest.h"
#include "platform/SecretStore.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

const QString kNoGrantKept = QStringLiteral("the desktop's grant of the remote keyboard is not kept, and it asks again");

} // namespace

PortalRestoreToken::PortalRestoreToken(SecretStore *keyring, QObject *parent)
    : QObject(parent)
    , m_keyring(keyring)
{
    if (!m_keyring)
        return;
    m_writes = std::make_unique<KeyringWriteThrough>(
        *m_keyring, keyringKey(), lcPortal, [](const std::optional<QString> &wanted, const SecretStore::Result &result, bool) {
            switch (result.status) {
            case SecretStore::Status::Ok:
            case SecretStore::Status::NotFound:
                if (wanted)
                    qCInfo(lcPortal).noquote() << QStringLiteral("Kept the desktop's grant of the remote keyboard in the keyring");
                break;
            case SecretStore::Status::Unavailable:
                qCInfo(lcPortal).noquote() << QStringLiteral("No keyring on this session: ") + kNoGrantKept;
                break;
            case SecretStore::Status::Failed:
                qCWarning(lcPortal).noquote()
                    << QStringLiteral("Could not %1 the desktop's grant of the remote keyboard in the keyring: %2")
                           .arg(wanted ? QStringLiteral("keep") : QStringLiteral("remove"), result.error);
                break;
            }
        });
    connect(m_writes.get(), &KeyringWriteThrough::writesSettled, this, &PortalRestoreToken::writesSettled);
}

PortalRestoreToken::~PortalRestoreToken() = default;

QString PortalRestoreToken::keyringKey()
{
    return QStringLiteral("remoteDesktopRestoreToken");
}

void PortalRestoreToken::load(QObject *context, std::function<void(const QString &)> done)
{
    if (!m_keyring || m_token) {
        QTimer::singleShot(0, context, [done = std::move(done), token = m_token.value_or(QString())] { done(token); });
        return;
    }
    // Whichever comes first, the keyring's answer or the end of the wait, answers; once.
    auto pending = std::make_shared<std::function<void(const QString &)>>(std::move(done));
    auto answer = [pending, asker = QPointer<QObject>(context)](const QString &token) {
        if (const auto callback = std::exchange(*pending, nullptr); callback && asker)
            callback(token);
    };
    connect(this, &PortalRestoreToken::loaded, this, [this, answer] { answer(m_token.value_or(QString())); },
            Qt::SingleShotConnection);
    QTimer::singleShot(m_readLimit, this, [this, pending, answer, limit = m_readLimit] {
        if (!*pending)
            return;
        if (!m_token)
            qCWarning(lcPortal).noquote() << QStringLiteral("The keyring did not answer within %1 ms (locked?): %2")
                                                 .arg(limit.count())
                                                 .arg(kNoGrantKept);
        answer(m_token.value_or(QString()));
    });
    if (m_reading == Reading::NotStarted)
        readFromKeyring();
}

// Fire and forget: reports through settle() while this object lives.
QCoro::Task<void> PortalRestoreToken::readFromKeyring()
{
    const QPointer<PortalRestoreToken> self(this);
    SecretStore &keyring = *m_keyring;
    m_reading = Reading::Running;
    SecretStore::Result result;
    try {
        result = co_await keyring.read(keyringKey());
    } catch (const std::exception &error) {
        result = {SecretStore::Status::Failed, {}, QString::fromUtf8(error.what())};
    }
    if (!self)
        co_return;
    m_reading = Reading::Done;
    switch (result.status) {
    case SecretStore::Status::Ok:
        settle(result.value.trimmed());
        co_return;
    case SecretStore::Status::NotFound:
        break;
    case SecretStore::Status::Unavailable:
        qCInfo(lcPortal).noquote() << QStringLiteral("No keyring on this session: ") + kNoGrantKept;
        break;
    case SecretStore::Status::Failed:
        qCWarning(lcPortal).noquote() << QStringLiteral("Could not read the desktop's grant of the remote keyboard from the "
                                                        "keyring (%1): it asks again").arg(result.error);
        break;
    }
    settle(QString());
}

void PortalRestoreToken::settle(const QString &token)
{
    if (!m_token) // a token the portal handed out meanwhile is newer
        m_token = token;
    Q_EMIT loaded();
}

void PortalRestoreToken::replace(const QString &token)
{
    if (!m_writes || m_token == token)
        return;
    m_token = token;
    // An empty token removes the item.
    m_writes->write(token.isEmpty() ? std::nullopt : std::optional(token));
}

QCoro::Task<void> PortalRestoreToken::waitForWrites()
{
    if (m_writes)
        co_await m_writes->waitForWrites();
}
