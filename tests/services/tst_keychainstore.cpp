// The real keyring (the Secret Service that `make test` runs): what one process writes, a new
// process reads back, and a removal is seen there too.
#include "platform/BundleIdentifier.h"
#include "platform/KeychainSecretStore.h"
#include "platform/PlatformParts.h"
#include "platform/SecretStore.h"
#include "services/AuthService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

using TestSupport::await;
using Status = SecretStore::Status;

// Uses keychain_peer, a program beside the test binary, as the separate process that reads the
// keyring and prints its finding as one line.
class KeychainStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void appUsesTheBundleIdentifier();
    void roundTripThroughANewProcess();
    void authServiceWritesThroughToTheKeyring();
    void withoutAKeyringServiceTheStoreIsUnavailable_data();
    void withoutAKeyringServiceTheStoreIsUnavailable();

private:
    // What a fresh process finds under `key`: "found <digest>", "not-found", ...
    static QString peerRead(const QString &service, const QString &key);
    static QString peerOutput(QProcess &peer);
    static QString found(const QString &value);

    // A service of its own, so that suites running at once never share an item.
    const QString m_service = QStringLiteral("app.zelmio.Zelmio.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

QString KeychainStoreTest::peerRead(const QString &service, const QString &key)
{
    QProcess peer;
    // The peer takes the service name, then the key.
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keychain_peer"), {service, key});
    return peerOutput(peer);
}

QString KeychainStoreTest::peerOutput(QProcess &peer)
{
    // Waits at most 30 s. A time-out or a nonzero exit gives "peer failed: " plus the peer's
    // standard error, which never equals an expected line, so the failure shows its reason.
    if (!peer.waitForFinished(30000) || peer.exitCode() != 0)
        return QStringLiteral("peer failed: ") + QString::fromUtf8(peer.readAllStandardError());
    return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
}

QString KeychainStoreTest::found(const QString &value)
{
    // The peer reports a digest rather than the secret itself: "found " followed by the hex
    // SHA-256 of the value's UTF-8 bytes.
    return QStringLiteral("found ")
           + QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void KeychainStoreTest::initTestCase()
{
    KeychainSecretStore store(m_service);
    // The probe key may well be absent; only Unavailable or Failed stop the suite, and a missing
    // item does not.
    const SecretStore::Result probe = await(store.read(QStringLiteral("probe")));
    if (probe.status == Status::Unavailable || probe.status == Status::Failed) {
        // On CI a missing keyring fails the suite; elsewhere the whole suite is skipped.
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(qPrintable(QStringLiteral("no usable Secret Service: ") + probe.error));
        QSKIP("no Secret Service (run under make test)");
    }
}

void KeychainStoreTest::appUsesTheBundleIdentifier()
{
    PlatformParts desktop;
    // The desktop parts built from the app's config must choose the keychain store under the
    // bundle identifier.
    desktop.fillInFromDesktop(TestSupport::services().config());
    // dynamic_cast gives null if another kind of store was chosen, and the check below then fails.
    auto *system = dynamic_cast<KeychainSecretStore *>(desktop.secretStore.get());
    QVERIFY(system);
    QCOMPARE(system->service(), QStringLiteral("app.zelmio.Zelmio"));
    QCOMPARE(BundleIdentifier::value(), QStringLiteral("app.zelmio.Zelmio"));
}

void KeychainStoreTest::roundTripThroughANewProcess()
{
    KeychainSecretStore store(m_service);
    const QString key = QStringLiteral("auth.token");
    // The non-ASCII character exercises encoding, and the UUID keeps items left by earlier runs
    // from matching.
    const QString secret = QStringLiteral("tok-\u00e9-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    QCOMPARE(await(store.write(key, secret)).status, Status::Ok);
    QCOMPARE(peerRead(m_service, key), found(secret));

    const QString replaced = secret + QStringLiteral("-2");
    // Writing the same key again replaces the value for the peer and for this store alike.
    QCOMPARE(await(store.write(key, replaced)).status, Status::Ok);
    QCOMPARE(peerRead(m_service, key), found(replaced));
    const SecretStore::Result readBack = await(store.read(key));
    QCOMPARE(readBack.status, Status::Ok);
    QCOMPARE(readBack.value, replaced);

    // After removal the peer prints "not-found", and a local read gives NotFound rather than an
    // error.
    QCOMPARE(await(store.remove(key)).status, Status::Ok);
    QCOMPARE(peerRead(m_service, key), QStringLiteral("not-found"));
    QCOMPARE(await(store.read(key)).status, Status::NotFound);
}

void KeychainStoreTest::authServiceWritesThroughToTheKeyring()
{
    KeychainSecretStore store(m_service);
    AppServices &services = TestSupport::services();
    // AuthService is given this test's own store, so its writes land under the test service name.
    AuthService auth(services.http(), services.config(), store, services.urlOpener());
    const QString token = QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    auth.saveToken(token);
    // saveToken returns before the write is done; awaiting the pending writes comes before the
    // peer reads.
    await(auth.waitForTokenWrites());
    QCOMPARE(peerRead(m_service, QStringLiteral("auth.token")), found(token));

    // Logging out must delete the token from the keyring, not only from memory.
    auth.logout();
    await(auth.waitForTokenWrites());
    QCOMPARE(peerRead(m_service, QStringLiteral("auth.token")), QStringLiteral("not-found"));
}

void KeychainStoreTest::withoutAKeyringServiceTheStoreIsUnavailable_data()
{
    QTest::addColumn<bool>("bus"); // a session bus of its own, on which no keyring can start
    QTest::newRow("a session bus without a keyring service") << true;
    QTest::newRow("no session bus at all") << false;
}

// Nothing can be kept there: the app then holds the token in memory for the run, as the README
// says, instead of treating it as a keyring that refused.
void KeychainStoreTest::withoutAKeyringServiceTheStoreIsUnavailable()
{
    QFETCH(bool, bus);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString peerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/keychain_peer");
    const QStringList peerArguments{m_service, QStringLiteral("auth.token")};
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (bus) {
        // The session bus's own rules, without the folders of startable services.
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        peer.setProcessEnvironment(environment);
        // dbus-run-session starts a private bus from that config and runs the peer inside it; "--"
        // ends the launcher's own options.
        peer.start(QStringLiteral("dbus-run-session"),
                   QStringList{QStringLiteral("--config-file=") + config, QStringLiteral("--"), peerProgram} + peerArguments);
    } else {
        // The bus address names a socket in the temporary folder that nothing creates, so
        // connecting to it fails.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
        peer.setProcessEnvironment(environment);
        peer.start(peerProgram, peerArguments);
    }
    // In both cases the peer must report "unavailable", which is distinct from a keyring that
    // failed.
    QCOMPARE(peerOutput(peer), QStringLiteral("unavailable"));
}

ZELMIO_TEST_MAIN(KeychainStoreTest)
#include "tst_keychainstore.moc"
