#include "DevSigningKey.h"
#include "platform/Ed25519PackageVerifier.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

// How long the signature check of an installer package takes, by package size: it runs on a
// worker thread, and the upper bound of 1 GiB must stay well within a user's patience.
class PackageVerifierBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verify_data();
    void verify();
};

void PackageVerifierBench::verify_data()
{
    QTest::addColumn<qint64>("megabytes");
    QTest::newRow("1 MB") << qint64(1);
    QTest::newRow("64 MB") << qint64(64);
    QTest::newRow("256 MB") << qint64(256);
}

void PackageVerifierBench::verify()
{
    QFETCH(qint64, megabytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray package(megabytes * 1024 * 1024, 'p');
    QFile file(dir.filePath(QStringLiteral("Zelmio-9.9.9.pkg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(package), package.size());
    file.close();
    DevSigningKey key;
    QVERIFY(key.writePublicKey(dir.filePath(QStringLiteral("publisher.pem"))));
    const QByteArray signature = key.signPackage(QStringLiteral("Zelmio-9.9.9.pkg"), package);
    const Ed25519PackageVerifier verifier(QStringList{dir.filePath(QStringLiteral("publisher.pem"))});
    bool verified = false;
    QBENCHMARK {
        verified = verifier.verify(file.fileName(), signature);
    }
    QVERIFY(verified);
}

ZELMIO_TEST_MAIN(PackageVerifierBench)
#include "bench_packageverifier.moc"
