#pragma once

#include "platform/PackageVerifier.h"

#include <QStringList>

#include <optional>

// Ed25519 detached signatures (64 raw bytes) over the package bytes, checked with OpenSSL's
// libcrypto against the publisher's public keys, each a PEM file ("-----BEGIN PUBLIC KEY-----").
// A package passes when any one of the keys accepts its signature; files that hold no Ed25519
// public key are skipped, so a configuration without a usable key refuses every package.
class Ed25519PackageVerifier final : public PackageVerifier
{
public:
    static constexpr qsizetype kSignatureSize = 64;

    // The keys of the build configuration (AppConfig::updatePublicKeyFiles), read at each check.
    Ed25519PackageVerifier();
    // Exactly these key files.
    explicit Ed25519PackageVerifier(QStringList publicKeyFiles);

    bool verify(const QString &packagePath, const QByteArray &signature) const override;

private:
    QStringList keyFiles() const;

    std::optional<QStringList> m_publicKeyFiles;
};
