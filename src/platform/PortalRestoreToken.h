#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KeyringWriteThrough;
class SecretStore;

// The RemoteDesktop portal's restore token, kept between runs in the user's keyring. Whoever
// holds the token can start a session that types into the desktop without the user being
// asked, so it is a secret: it lives in the keyring and in memory, never in a plain file, and
// never reaches a log.
//
// The keyring is read once, at the first session start of the run; a keyring that cannot be
// had (none on the bus, locked, refusing, or still waiting for the user to unlock it when the
// read's time is up) gives no token, and the desktop asks the user again. Every change is
// written through, one keyring call at a time, so the keyring ends up holding the newest value.
class PortalRestoreToken final : public QObject
{
    Q_OBJECT

public:
    // How long a session start waits for the keyring: it answers within milliseconds unless it
    // is asking the user to unlock it.
    static constexpr std::chrono::milliseconds kDefaultReadLimit{2000};

    // `keyring` must outlive this object; with none, nothing is kept.
    explicit PortalRestoreToken(SecretStore *keyring, QObject *parent = nullptr);
    ~PortalRestoreToken() override;

    // Calls `done` on the main loop with the stored token, or an empty one when there is none to
    // be had; never before the keyring answered or the read's time ran out. Nothing is called
    // once `context` has gone.
    void load(QObject *context, std::function<void(const QString &token)> done);
    // The token the portal handed out in place of the one it was given (tokens are good for one
    // session); an empty one removes the stored token.
    void replace(const QString &token);

    // Resolves once every change so far has reached the keyring (or failed to).
    QCoro::Task<void> waitForWrites();

    void setReadLimit(std::chrono::milliseconds limit) { m_readLimit = limit; }

    // The keyring item's account name.
    static QString keyringKey();

Q_SIGNALS:
    void loaded();
    void writesSettled();

private:
    enum class Reading { NotStarted, Running, Done };

    QCoro::Task<void> readFromKeyring();
    void settle(const QString &token);

    SecretStore *m_keyring;
    std::chrono::milliseconds m_readLimit = kDefaultReadLimit;
    Reading m_reading = Reading::NotStarted;
    std::optional<QString> m_token; // known once read or replaced; empty for none
    std::unique_ptr<KeyringWriteThrough> m_writes; // with a keyring only
};
