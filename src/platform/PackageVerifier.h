#pragma once

#include <QByteArray>
#include <QString>

// Decides whether a downloaded installer package comes from the publisher. The check only reads
// the file: nothing here ever runs it.
//
// Every component reaches the same instance through PackageVerifier::shared() (the Ed25519
// verifier with the publisher keys of the build configuration); tests install another with
// setShared() and restore the default by passing nullptr.
class PackageVerifier
{
public:
    virtual ~PackageVerifier() = default;

    static PackageVerifier &shared();
    static void setShared(PackageVerifier *verifier);

    // True only when `signature` is a valid detached signature over the whole file at
    // `packagePath` under its file name, made by a trusted publisher key. Without any trusted
    // key, always false.
    // Reads the file in place and keeps no state, so it may run on a worker thread.
    virtual bool verify(const QString &packagePath, const QByteArray &signature) const = 0;

protected:
    PackageVerifier() = default;
    PackageVerifier(const PackageVerifier &) = delete;
    PackageVerifier &operator=(const PackageVerifier &) = delete;
};
