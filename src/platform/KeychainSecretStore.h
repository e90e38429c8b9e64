#pragma once

#include "platform/SecretStore.h"

// The Secret Service (gnome-keyring, KWallet's bridge, ...) through qtkeychain. qtkeychain's
// plain-text fallback stays off: without a keyring nothing is stored at all.
class KeychainSecretStore final : public SecretStore
{
public:
    // `service` names the application's items in the keyring (the bundle identifier).
    explicit KeychainSecretStore(QString service);

    QString service() const { return m_service; }

    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    QString m_service;
};
