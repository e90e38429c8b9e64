// The session token's store: read once from the keyring, held in memory, written through, the
// old token file moved into the keyring, and never a trace of the token in a log or a file.
#include "core/LocalFile.h"
#include "services/AuthService.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using TestSupport::await;
using TestSupport::MemorySecretStore;
using Status = SecretStore::Status;

namespace {

// The name of the keyring item that holds the token. The same name is used for the older token
// file in the support folder.
const QString kKey = QStringLiteral("auth.token");

QString supportFile(const QString &name)
{
    return SupportFolder::file(name);
}

// True when some file under the support folder holds `text`.
bool supportFolderContains(const QString &text)
{
    QDirIterator it(SupportFolder::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

// Covers the token's life cycle: loading from the keyring, writing through on save, removal on
// logout, moving a support-folder token file into the keyring, and a keyring that is unavailable.
class AuthTokenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadReadsTheKeyringItemTrimmed();
    void nothingStoredMeansSignedOut_data();
    void nothingStoredMeansSignedOut();
    void saveWritesThroughAndLogoutRemoves();
    void quickSignInAndOutLeavesTheKeyringEmpty();
    void logoutForgetsEmailButKeepsDeviceId();
    void legacyFileMovesIntoTheKeyring();
    void legacyFileStaysWhenNoKeyring();
    void keyringItemWinsOverLegacyFile();
    void noKeyringKeepsTokenInMemoryOnly();
    void changeDuringLoadIsNotOverwritten();

private:
    // A keyring and an auth service of each test's own: what one test's keyring did (a
    // warning given once) never shows in the next.
    std::unique_ptr<MemorySecretStore> m_store;
    // The service is built over *m_store, and cleanup resets it before the store, so it never
    // outlives the keyring it writes to.
    std::unique_ptr<AuthService> m_auth;
};

void AuthTokenTest::init()
{
    // Cleared before the service is built, so no token file or address left by an earlier test can
    // be loaded.
    QDir(SupportFolder::path()).removeRecursively();
    m_store = std::make_unique<MemorySecretStore>();
    AppServices &services = TestSupport::services();
    m_auth = std::make_unique<AuthService>(services.http(), services.config(), *m_store, services.urlOpener());
    m_auth->logout();
    await(m_auth->waitForTokenWrites());
}

void AuthTokenTest::cleanup()
{
    await(m_auth->waitForTokenWrites());
    m_auth.reset();
    m_store.reset();
}

void AuthTokenTest::loadReadsTheKeyringItemTrimmed()
{
    // Leading spaces and the trailing line break are trimmed on load.
    m_store->setValue(kKey, QStringLiteral("  tok-123\n"));
    await(m_auth->loadToken());
    QCOMPARE(m_auth->getToken(), QStringLiteral("tok-123"));
}

void AuthTokenTest::nothingStoredMeansSignedOut_data()
{
    // An absent item, an empty item and an item of white space only all load as no token.
    QTest::addColumn<std::optional<QString>>("item");
    QTest::newRow("no item") << std::optional<QString>();
    QTest::newRow("empty item") << std::optional<QString>(QString());
    QTest::newRow("white space only") << std::optional<QString>(QStringLiteral(" \n\t"));
}

void AuthTokenTest::nothingStoredMeansSignedOut()
{
    QFETCH(std::optional<QString>, item);
    if (item)
        m_store->setValue(kKey, *item);
    await(m_auth->loadToken());
    QCOMPARE(m_auth->getToken(), std::nullopt);
}

void AuthTokenTest::saveWritesThroughAndLogoutRemoves()
{
    AuthService &auth = *m_auth;
    auth.saveToken(QStringLiteral("tok-a"));
    QCOMPARE(auth.getToken(), QStringLiteral("tok-a")); // at once, before the keyring answered
    await(auth.waitForTokenWrites());
    // After the write settles, the keyring item holds the token just saved.
    QCOMPARE(m_store->value(kKey), QStringLiteral("tok-a"));

    auth.saveToken(QStringLiteral("tok-b"));
    await(auth.waitForTokenWrites());
    QCOMPARE(m_store->value(kKey), QStringLiteral("tok-b"));

    auth.logout();
    // Logout clears the token in memory at once; removal from the keyring follows once the writes
    // settle.
    QCOMPARE(auth.getToken(), std::nullopt);
    await(auth.waitForTokenWrites());
    QCOMPARE(m_store->value(kKey), std::nullopt);
}

void AuthTokenTest::quickSignInAndOutLeavesTheKeyringEmpty()
{
    // Writes are now answered later, so save, save and remove are queued together. The final state
    // must follow the last call: a late write of tok-2 must not bring the item back.
    m_store->setAsynchronous(true);
    AuthService &auth = *m_auth;
    auth.saveToken(QStringLiteral("tok-1"));
    auth.saveToken(QStringLiteral("tok-2"));
    auth.logout();
    await(auth.waitForTokenWrites());
    QCOMPARE(m_store->value(kKey), std::nullopt);
    QCOMPARE(auth.getToken(), std::nullopt);
}

void AuthTokenTest::logoutForgetsEmailButKeepsDeviceId()
{
    AuthService &auth = *m_auth;
    const QString deviceId = auth.getDeviceId();
    auth.saveEmail(QStringLiteral("a@example.com"));
    auth.saveToken(QStringLiteral("tok"));
    // Placed after signing in, so logout has to remove the old token file as well as the address
    // file.
    QVERIFY(LocalFile::writeAtomically(supportFile(QStringLiteral("auth.token")), "leftover"));

    auth.logout();
    QCOMPARE(auth.getToken(), std::nullopt);
    QCOMPARE(auth.getSavedEmail(), std::nullopt);
    QVERIFY(!QFile::exists(supportFile(QStringLiteral("user.email"))));
    QVERIFY(!QFile::exists(supportFile(QStringLiteral("auth.token"))));
    // Logout must keep the device id, which stays the same across sign-outs.
    QCOMPARE(auth.getDeviceId(), deviceId);
}

void AuthTokenTest::legacyFileMovesIntoTheKeyring()
{
    const QString legacy = supportFile(QStringLiteral("auth.token"));
    // On load the trimmed token is taken into memory and written to the keyring, and then the file
    // is deleted. A single note is logged, and the token itself never appears in the log.
    QVERIFY(LocalFile::writeAtomically(legacy, " old-token\n"));
    TestSupport::LogCapture log;

    await(m_auth->loadToken());
    QCOMPARE(m_auth->getToken(), QStringLiteral("old-token"));
    await(m_auth->waitForTokenWrites());
    QCOMPARE(m_store->value(kKey), QStringLiteral("old-token"));
    QVERIFY(!QFile::exists(legacy));
    QVERIFY(!log.anyContains(QStringLiteral("old-token")));
    QCOMPARE(log.notes(QStringLiteral("zelmio.auth")),
             QStringList(QStringLiteral("Moved the session token of an earlier installation into the keyring")));
    QCOMPARE(log.lines(), QStringList());
}

void AuthTokenTest::legacyFileStaysWhenNoKeyring()
{
    // Deleting the file without a keyring to hold its token would sign the user out for good.
    const QString legacy = supportFile(QStringLiteral("auth.token"));
    QVERIFY(LocalFile::writeAtomically(legacy, "old-token"));
    // With the keyring unavailable, the file's token is still loaded into memory, but the file is
    // kept.
    m_store->setFailure(Status::Unavailable);

    await(m_auth->loadToken());
    QCOMPARE(m_auth->getToken(), QStringLiteral("old-token"));
    await(m_auth->waitForTokenWrites());
    QVERIFY(QFile::exists(legacy));
}

void AuthTokenTest::keyringItemWinsOverLegacyFile()
{
    const QString legacy = supportFile(QStringLiteral("auth.token"));
    QVERIFY(LocalFile::writeAtomically(legacy, "old-token"));
    // When the keyring already holds an item, it is used instead of the file, and the file is
    // deleted anyway.
    m_store->setValue(kKey, QStringLiteral("current"));
    await(m_auth->loadToken());
    QCOMPARE(m_auth->getToken(), QStringLiteral("current"));
    await(m_auth->waitForTokenWrites());
    QCOMPARE(m_store->value(kKey), QStringLiteral("current"));
    // The older token is not needed again; it does not stay on disk in the clear.
    QVERIFY(!QFile::exists(legacy));
}

void AuthTokenTest::noKeyringKeepsTokenInMemoryOnly()
{
    // With an unavailable keyring, a saved token lives only in memory. One note is logged, and the
    // token appears in no log line and no support-folder file.
    m_store->setFailure(Status::Unavailable);
    TestSupport::LogCapture log;
    AuthService &auth = *m_auth;

    await(auth.loadToken());
    auth.saveToken(QStringLiteral("secret-session-token"));
    await(auth.waitForTokenWrites());

    QCOMPARE(auth.getToken(), QStringLiteral("secret-session-token"));
    QVERIFY(m_store->isEmpty());
    // warned once, on standard error
    QCOMPARE(log.notes(QStringLiteral("zelmio.auth")),
             QStringList(QStringLiteral("No Secret Service is available; the session token is kept in memory for "
                                        "this run only")));
    QCOMPARE(log.lines(), QStringList());
    QVERIFY(!log.anyContains(QStringLiteral("secret-session-token")));
    QVERIFY(!supportFolderContains(QStringLiteral("secret-session-token")));
}

void AuthTokenTest::changeDuringLoadIsNotOverwritten()
{
    // A sign-in while the keyring is still answering the launch read: the older read must not win.
    m_store->setValue(kKey, QStringLiteral("stale"));
    m_store->setAsynchronous(true);
    AuthService &auth = *m_auth;
    // The load is started but not awaited, so saveToken runs while the keyring read is still
    // pending. When the read finishes, it must not replace the fresh token.
    QCoro::Task<void> load = auth.loadToken();
    auth.saveToken(QStringLiteral("fresh"));
    await(std::move(load));
    QCOMPARE(auth.getToken(), QStringLiteral("fresh"));
}

ZELMIO_TEST_MAIN(AuthTokenTest)
#include "tst_authtoken.moc"
