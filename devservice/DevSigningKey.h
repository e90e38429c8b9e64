#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// An Ed25519 key pair made fresh in memory for one run of the dev service (or one test): the
// dev service signs the installer packages it serves with it, and tests hand its public half to
// the app as the publisher key. The private half never leaves memory.
class DevSigningKey final
{
public:
    DevSigningKey();
    ~DevSigningKey();
    DevSigningKey(const DevSigningKey &) = delete;
    DevSigningKey &operator=(const DevSigningKey &) = delete;

    // The 64-byte detached signature of `message`.
    QByteArray sign(const QByteArray &message) const;
    // The signature of an installer package as it is published under `fileName`: over the name
    // in UTF-8, one zero byte and the SHA-256 of `bytes`, so the name is vouched for too.
    QByteArray signPackage(const QString &fileName, const QByteArray &bytes) const;
    // "-----BEGIN PUBLIC KEY-----" ... (SubjectPublicKeyInfo).
    QByteArray publicKeyPem() const;
    // Writes publicKeyPem() to `path`; false when it cannot.
    bool writePublicKey(const QString &path) const;

private:
    EVP_PKEY *m_key = nullptr;
};
