/*
 * Accepts an update package only when its signature checks out under one of the configured
 * publisher keys. verify loads every readable Ed25519 key from the key files and hashes the
 * package with SHA-256. It then checks the signature over the file name joined with that hash, and
 * any one matching key is enough. The key file list comes from the AppConfig on each call, or from
 * the fixed list given to the other constructor.
 */
#include "platform/Ed25519PackageVerifier.h"

#include "core/AppConfig.h"
#include "core/Log.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace {

// A PEM public key is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

Key loadPublicKey(const QString &path)
{
    QFile file(path);
    // The size bound is checked before readAll, so an oversized file is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileBytes) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Cannot read the publisher key file: ") + path;
        return {};
    }
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A readable key of any other algorithm is refused like an unreadable one.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Not an Ed25519 public key: ") + path;
        return {};
    }
    return key;
}

bool signatureMatches(EVP_PKEY *key, const QByteArray &signature, const QByteArray &message)
{
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null digest type. The whole message is verified
    // in one EVP_DigestVerify call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const uchar *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const uchar *>(message.constData()),
                            size_t(message.size()))
           == 1;
}

// The SHA-256 of the file's bytes; null when it cannot be read. The file is mapped rather than
// read, so the pages come in as the hash walks over them instead of a copy of up to a gigabyte
// on the heap.
QByteArray sha256Of(const QString &path)
{
    const QFileInfo info(path);
    // isFile follows links, so the separate isSymLink test is what refuses a link to a file.
    if (!info.isFile() || info.isSymLink())
        return {};
    QFile package(path);
    if (!package.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = package.size();
    static const uchar empty = 0;
    // An empty file is not mapped. The static byte gives EVP_Digest a valid pointer with length 0,
    // which yields the hash of empty input.
    const uchar *data = size > 0 ? package.map(0, size) : &empty;
    if (!data)
        return {};
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data, size_t(size), reinterpret_cast<uchar *>(digest.data()), &length, EVP_sha256(), nullptr) != 1)
        return {};
    // Trims the buffer from EVP_MAX_MD_SIZE down to the 32 bytes SHA-256 writes.
    digest.resize(qsizetype(length));
    return digest;
}

} // namespace

Ed25519PackageVerifier::Ed25519PackageVerifier(const AppConfig &config)
    : m_config(&config)
{
}

Ed25519PackageVerifier::Ed25519PackageVerifier(QStringList publicKeyFiles)
    : m_publicKeyFiles(std::move(publicKeyFiles))
{
}

QStringList Ed25519PackageVerifier::keyFiles() const
{
    return m_config ? m_config->updatePublicKeyFiles() : m_publicKeyFiles;
}

bool Ed25519PackageVerifier::verify(const QString &packagePath, const QByteArray &signature) const
{
    // A signature of any other length is refused before any key or file is read.
    if (signature.size() != kSignatureSize)
        return false;

    std::vector<Key> keys;
    // An unreadable key file is skipped with a warning, and the remaining keys still count.
    for (const QString &path : keyFiles()) {
        if (Key key = loadPublicKey(path))
            keys.push_back(std::move(key));
    }
    if (keys.empty()) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("No publisher key is configured: the package is refused");
        return false;
    }

    const QByteArray digest = sha256Of(packagePath);
    if (digest.isNull())
        return false;
    // Only the file name, not the directory, enters the message, so the package may be moved but
    // not renamed.
    const QByteArray message = signedMessage(QFileInfo(packagePath).fileName(), digest);
    for (const Key &key : keys) {
        if (signatureMatches(key.get(), signature, message))
            return true;
    }
    return false;
}

QByteArray Ed25519PackageVerifier::signedMessage(const QString &fileName, const QByteArray &sha256)
{
    // The UTF-8 name, one NUL byte, then the raw digest. For "a.deb" that is 5 + 1 + 32 = 38
    // bytes.
    return fileName.toUtf8() + '\0' + sha256;
}
