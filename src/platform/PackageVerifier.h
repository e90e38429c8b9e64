#pragma once

#include <QByteArray>
#include <QString>

// Decides whether a downloaded installer package comes from the publisher. The check only reads
// the file: nothing here ever runs it.
class PackageVerifier
{
public:
    virtual ~PackageVerifier() = default;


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
