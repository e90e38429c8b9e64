/*
 * Wraps an OpenSSL Ed25519 key generated in the constructor and freed in the destructor. sign runs
 * one-shot EVP_DigestSign, signPackage builds the name, NUL and SHA-256 message it signs, and
 * publicKeyPem writes the public half through a memory BIO. Key generation and signing failures
 * throw; PEM export returns an empty array on failure.
 */
#include "DevSigningKey.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace {

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

DevSigningKey::DevSigningKey()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key)
        throw std::runtime_error("cannot generate an Ed25519 key");
}

DevSigningKey::~DevSigningKey()
{
    EVP_PKEY_free(m_key);
}

QByteArray DevSigningKey::sign(const QByteArray &message) const
{
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // 64 bytes is the Ed25519 signature size; length goes in as the buffer size and comes back as
    // the size written.
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 takes no separate digest, so the digest argument is null and the message is signed
    // in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<uchar *>(signature.data()), &length,
                          reinterpret_cast<const uchar *>(message.constData()), size_t(message.size()))
               != 1) {
        throw std::runtime_error("cannot sign with the Ed25519 key");
    }
    signature.resize(qsizetype(length));
    return signature;
}

QByteArray DevSigningKey::signPackage(const QString &fileName, const QByteArray &bytes) const
{
    // For "a.zip" the signed message is 5 name bytes, 1 zero byte and 32 hash bytes: 38 bytes.
    return sign(fileName.toUtf8() + '\0' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

QByteArray DevSigningKey::publicKeyPem() const
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key) != 1)
        return {};
    char *data = nullptr;
    // The data belongs to the BIO, so it is copied into the QByteArray before the BIO is freed at
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

bool DevSigningKey::writePublicKey(const QString &path) const
{
    QFile file(path);
    // An empty PEM writes 0 bytes and so returns false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(publicKeyPem()) > 0
           && file.flush();
}
