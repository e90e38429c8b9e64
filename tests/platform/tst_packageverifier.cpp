/*
 * Checks Ed25519PackageVerifier, which accepts a package file only when one of the listed
 * public-key files verifies the signature over the file's name together with its bytes.
 * initTestCase writes every package and key file into one temporary directory that all cases
 * share, and the rows sign with two DevSigningKey instances, the publisher's and a stranger's.
 * Further cases reach the verifier through the shared test services, showing that the configured
 * key files are read again at each check, that an empty list refuses everything, and that a
 * symlink or a directory is refused.
 */
#include "core/AppConfig.h"
#include "DevSigningKey.h"
#include "platform/Ed25519PackageVerifier.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// True only if the file opened and every byte was written; Truncate clears any longer earlier
// content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A PEM public key of another algorithm, which the verifier must not mistake for a publisher key.
QByteArray ecPublicKeyPem()
{
    // A new P-256 key on every call; only its public half is written out as PEM.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    // data points into the BIO's own buffer, so the bytes must be copied before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    const QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

// Flips the lowest bit of one byte; bytes is taken by value, so the caller's array is left
// unchanged, and at must lie inside it.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes.at(at) ^ 0x01);
    return bytes;
}

} // namespace

class PackageVerifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void verifies_data();
    void verifies();
    void withoutAnyKeyEveryPackageIsRefused();
    void readsTheConfiguredKeysAtEachCheck();
    void onlyRegularFilesAreRead();

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    // Signs for the accepted rows; the public key goes to publisher.pem.
    DevSigningKey m_publisher;
    // A valid key that is never the right one, written to stranger.pem.
    DevSigningKey m_stranger;
    QByteArray m_package;
};

void PackageVerifierTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A four-byte prefix and 70000 filler bytes, 70004 in all, so offset 5000 below falls inside
    // the filler.
    m_package = QByteArray("xar!") + QByteArray(70000, 'p');
    QVERIFY(writeFile(path("package.pkg"), m_package));
    QVERIFY(writeFile(path("flipped.pkg"), flipped(m_package, 5000)));
    QVERIFY(writeFile(path("empty.pkg"), {}));
    // The same bytes as package.pkg under another file name.
    QVERIFY(writeFile(path("Zelmio-2.0.0.pkg"), m_package));
    QVERIFY(m_publisher.writePublicKey(path("publisher.pem")));
    QVERIFY(m_stranger.writePublicKey(path("stranger.pem")));
    QVERIFY(writeFile(path("ec.pem"), ecPublicKeyPem()));
    // Correct PEM armour around a body that is not base64, so parsing fails after the header.
    QVERIFY(writeFile(path("garbage.pem"), "-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n"));
}

void PackageVerifierTest::verifies_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("accepted");

    // Signed for the name package.pkg; rows that check another name reuse it.
    const QByteArray good = m_publisher.signPackage(QStringLiteral("package.pkg"), m_package);
    const QStringList publisher{path("publisher.pem")};
    QTest::newRow("publisher's signature") << publisher << path("package.pkg") << good << true;
    QTest::newRow("any one of several keys")
        << QStringList{path("stranger.pem"), path("publisher.pem")} << path("package.pkg") << good << true;
    // An EC key, an unreadable file and a missing one come before the publisher's key and are
    // skipped, not fatal.
    QTest::newRow("unusable key files are skipped")
        << QStringList{path("ec.pem"), path("garbage.pem"), path("missing.pem"), path("publisher.pem")}
        << path("package.pkg") << good << true;
    QTest::newRow("empty package, signed") << publisher << path("empty.pkg") << m_publisher.signPackage(QStringLiteral("empty.pkg"), {}) << true;

    QTest::newRow("another key's signature")
        << publisher << path("package.pkg") << m_stranger.signPackage(QStringLiteral("package.pkg"), m_package) << false;
    // The signature covers the original bytes, while the file has one bit changed at offset 5000.
    QTest::newRow("one byte of the package flipped")
        << publisher << path("flipped.pkg") << m_publisher.signPackage(QStringLiteral("flipped.pkg"), m_package) << false;
    QTest::newRow("the same bytes under another name")
        << publisher << path("Zelmio-2.0.0.pkg") << good << false;
    // Signing the bytes without the name is refused, so the name is part of what is signed.
    QTest::newRow("the bytes alone signed, without the name")
        << publisher << path("package.pkg") << m_publisher.sign(m_package) << false;
    QTest::newRow("one bit of the signature flipped")
        << publisher << path("package.pkg") << flipped(good, 10) << false;
    QTest::newRow("signature of other bytes")
        << publisher << path("package.pkg") << m_publisher.signPackage(QStringLiteral("package.pkg"), "another package") << false;
    // 63 bytes, one short of an Ed25519 signature.
    QTest::newRow("signature cut short") << publisher << path("package.pkg") << good.left(63) << false;
    // A trailing newline is not trimmed, so the signature is refused.
    QTest::newRow("signature with extra bytes") << publisher << path("package.pkg") << good + "\n" << false;
    QTest::newRow("no signature") << publisher << path("package.pkg") << QByteArray() << false;
    QTest::newRow("only a key of another algorithm")
        << QStringList{path("ec.pem")} << path("package.pkg") << good << false;
    QTest::newRow("missing package") << publisher << path("nothing.pkg") << good << false;
}

void PackageVerifierTest::verifies()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, package);
    QFETCH(QByteArray, signature);
    QFETCH(bool, accepted);
    QCOMPARE(Ed25519PackageVerifier(keys).verify(package, signature), accepted);
}

void PackageVerifierTest::withoutAnyKeyEveryPackageIsRefused()
{
    // An empty key list refuses even a good signature.
    QVERIFY(!Ed25519PackageVerifier(QStringList{}).verify(path("package.pkg"), m_publisher.signPackage(QStringLiteral("package.pkg"), m_package)));
    TestSupport::services().config().setUpdatePublicKeyFiles({});
    // The same holds for the verifier built from the configured key files.
    QVERIFY(!TestSupport::services().packageVerifier().verify(path("package.pkg"), m_publisher.signPackage(QStringLiteral("package.pkg"), m_package)));
}

void PackageVerifierTest::readsTheConfiguredKeysAtEachCheck()
{
    const QByteArray signature = m_publisher.signPackage(QStringLiteral("package.pkg"), m_package);
    TestSupport::services().config().setUpdatePublicKeyFiles({path("stranger.pem")});
    QVERIFY(!TestSupport::services().packageVerifier().verify(path("package.pkg"), signature));
    TestSupport::services().config().setUpdatePublicKeyFiles({path("publisher.pem")});
    QVERIFY(TestSupport::services().packageVerifier().verify(path("package.pkg"), signature));
    // Restores the empty key list so that later cases start with no configured keys.
    TestSupport::services().config().setUpdatePublicKeyFiles({});
}

void PackageVerifierTest::onlyRegularFilesAreRead()
{
    const QByteArray signature = m_publisher.signPackage(QStringLiteral("package.pkg"), m_package);
    const Ed25519PackageVerifier verifier(QStringList{path("publisher.pem")});
    QVERIFY(QFile::link(path("package.pkg"), path("link.pkg")));
    // The link points at a package this key accepts, yet it is refused, so only a regular file is
    // read.
    QVERIFY(!verifier.verify(path("link.pkg"), signature));
    QVERIFY(!verifier.verify(m_dir.path(), signature));
}

ZELMIO_TEST_MAIN(PackageVerifierTest)
#include "tst_packageverifier.moc"
