#pragma once

#include "platform/PackageVerifier.h"

#include <QStringList>

// Ed25519 detached signatures (64 raw bytes), checked with OpenSSL's libcrypto against the
// publisher's public keys, each a PEM file ("-----BEGIN PUBLIC KEY-----"). The publisher signs
// the package's file name together with its bytes (signedMessage()), so a validly signed older
// package served under a newer name is refused: the name checked is the file's own, which the
// download gives the name it asked for.
// A package passes when any one of the keys accepts its signature; files that hold no Ed25519
// public key are skipped, so a configuration without a usable key refuses every package.
class AppConfig;

class Ed25519PackageVerifier final : public PackageVerifier
{
public:
    static constexpr qsizetype kSignatureSize = 64;

    // The keys `config` names (updatePublicKeyFiles), read at each check.
    explicit Ed25519PackageVerifier(const AppConfig &config);
    // Exactly these key files.
    explicit Ed25519PackageVerifier(QStringList publicKeyFiles);

    bool verify(const QString &packagePath, const QByteArray &signature) const override;

    // What the publisher signs: the file name in UTF-8, one zero byte, the SHA-256 of the bytes.
    static QByteArray signedMessage(const QString &fileName, const QByteArray &sha256);

private:
    QStringList keyFiles() const;

    const AppConfig *m_config = nullptr; // when set, its keys; else m_publicKeyFiles
    QStringList m_publicKeyFiles;
};
