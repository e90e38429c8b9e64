#include "platform/Ed25519PackageVerifier.h"

#include "app/Log.h"
#include "services/AppConfig.h"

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
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileBytes) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Cannot read the publisher key file: ") + path;
        return {};
    }
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Not an Ed25519 public key: ") + path;
        return {};
    }
    return key;
}

bool signatureMatches(EVP_PKEY *key, const QByteArray &signature, const uchar *data, qint64 size)
{
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const uchar *>(signature.constData()),
                            size_t(signature.size()), data, size_t(size))
           == 1;
}

} // namespace

Ed25519PackageVerifier::Ed25519PackageVerifier() = default;

Ed25519PackageVerifier::Ed25519PackageVerifier(QStringList publicKeyFiles)
    : m_publicKeyFiles(std::move(publicKeyFiles))
{
}

QStringList Ed25519PackageVerifier::keyFiles() const
{
    return m_publicKeyFiles ? *m_publicKeyFiles : AppConfig::shared().updatePublicKeyFiles();
}

bool Ed25519PackageVerifier::verify(const QString &packagePath, const QByteArray &signature) const
{
    if (signature.size() != kSignatureSize)
        return false;

    std::vector<Key> keys;
    for (const QString &path : keyFiles()) {
        if (Key key = loadPublicKey(path))
            keys.push_back(std::move(key));
    }
    if (keys.empty()) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("No publisher key is configured: the package is refused");
        return false;
    }

    const QFileInfo info(packagePath);
    if (!info.isFile() || info.isSymLink())
        return false;
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return false;
    // Ed25519 signs the message as a whole, so the package is mapped rather than read: the pages
    // come in as the hash walks over them instead of a copy of up to a gigabyte on the heap.
    const qint64 size = package.size();
    static const uchar empty = 0;
    const uchar *data = size > 0 ? package.map(0, size) : &empty;
    if (!data)
        return false;

    for (const Key &key : keys) {
        if (signatureMatches(key.get(), signature, data, size))
            return true;
    }
    return false;
}
