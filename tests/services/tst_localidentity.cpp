// The local identity files: "device.id" (created once, kept through sign-outs) and
// "user.email", their format, permissions and trimmed reads.
#include "core/LocalFile.h"
#include "services/AuthService.h"
#include "services/SupportFolder.h"
#include "support/Await.h"
#include "support/MemorySecretStore.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Checks how AuthService keeps two small files in the support folder: device.id, whose id has a
// fixed form, is written without a line break and with owner-only read and write permission,
// survives logout and is formed anew when the folder disappears; and user.email, which holds the
// saved address. For both files, the tests expect reads to trim surrounding white space. init()
// deletes the whole support folder before each test, so each one starts with no files. Several
// tests write hand-made file content through LocalFile and then check what the service returns for
// it.
QString supportFile(const QString &name)
{
    return SupportFolder::file(name);
}

// Keeps only the nine owner, group and other rwx bits. QFile::permissions() also sets the
// ReadUser/WriteUser-style flags for the current user, and those would make exact comparisons
// against owner-only masks fail.
QFile::Permissions permissionsOf(const QString &path)
{
    return QFile(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

class LocalIdentityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void deviceIdIsCreatedOnceAndKept();
    void deviceIdFileReads_data();
    void deviceIdFileReads();
    void deviceIdIsFormedAgainWhenTheFolderVanished();
    void savedEmailFile();
    void cleanupTestCase();

private:
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
};

void LocalIdentityTest::initTestCase()
{
}

void LocalIdentityTest::init()
{
    // Deleting the folder removes any device.id or user.email left by the previous test, so
    // getDeviceId() and getSavedEmail() start from nothing.
    QDir(SupportFolder::path()).removeRecursively();
}

void LocalIdentityTest::cleanupTestCase()
{
    // Waits until the auth service's pending token writes complete, so none of them is still
    // running when the test process ends.
    TestSupport::await(TestSupport::services().auth().waitForTokenWrites());
}

void LocalIdentityTest::deviceIdIsCreatedOnceAndKept()
{
    AuthService &auth = TestSupport::services().auth();
    const QString id = auth.getDeviceId();
    // The expected form is "macos-" followed by five lowercase hex groups of 8, 4, 4, 4 and 12
    // digits. That is 6 + 36 = 42 characters, which the next size check confirms.
    static const QRegularExpression form(QStringLiteral(
        "^macos-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
    QCOMPARE(id.size(), 42);

    const QString path = supportFile(QStringLiteral("device.id"));
    QCOMPARE(LocalFile::read(path), id.toUtf8()); // no line break added
    // The file must be 0600 and the folder 0700, so no group or other bits are set on either.
    QCOMPARE(permissionsOf(path), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(permissionsOf(SupportFolder::path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A second call reads the existing file back instead of forming a new id. The call after
    // logout() shows that signing out leaves device.id in place.
    QCOMPARE(auth.getDeviceId(), id);
    auth.logout();
    QCOMPARE(auth.getDeviceId(), id);
}

void LocalIdentityTest::deviceIdFileReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("id");

    // Each row holds the raw bytes written to device.id and the id expected back after trimming.
    // An empty file and a white-space-only file both yield an empty string, not a freshly formed
    // id.
    QTest::newRow("trailing line break") << QByteArray("macos-abc\n") << QStringLiteral("macos-abc");
    QTest::newRow("surrounding white space") << QByteArray("  \tmacos-abc \r\n") << QStringLiteral("macos-abc");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("white space only") << QByteArray(" \n ") << QString();
}

void LocalIdentityTest::deviceIdFileReads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, id);
    const QString path = supportFile(QStringLiteral("device.id"));
    QVERIFY(LocalFile::writeAtomically(path, content));
    QCOMPARE(TestSupport::services().auth().getDeviceId(), id);
    QCOMPARE(LocalFile::read(path), content); // never replaced once it exists
}

void LocalIdentityTest::deviceIdIsFormedAgainWhenTheFolderVanished()
{
    AuthService &auth = TestSupport::services().auth();
    const QString first = auth.getDeviceId();
    // This succeeds because the first getDeviceId() call created the folder.
    QVERIFY(QDir(SupportFolder::path()).removeRecursively());
    const QString second = auth.getDeviceId();
    // With the file gone, a new id is formed and written. The last call then shows that the new
    // value is the one kept from now on.
    QVERIFY(second != first);
    QVERIFY(QFile::exists(supportFile(QStringLiteral("device.id"))));
    QCOMPARE(auth.getDeviceId(), second);
}

void LocalIdentityTest::savedEmailFile()
{
    AuthService &auth = TestSupport::services().auth();
    // With no user.email file, the result is nullopt rather than an empty string.
    QCOMPARE(auth.getSavedEmail(), std::nullopt);

    // The non-ASCII address checks that the text is stored as UTF-8 bytes, with no line break, and
    // read back unchanged.
    auth.saveEmail(QStringLiteral("j\u00fcrgen@example.com"));
    const QString path = supportFile(QStringLiteral("user.email"));
    QCOMPARE(LocalFile::read(path), QStringLiteral("j\u00fcrgen@example.com").toUtf8());
    QCOMPARE(permissionsOf(path), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(auth.getSavedEmail(), QStringLiteral("j\u00fcrgen@example.com"));

    // Hand-written contents show the read rules: surrounding white space is trimmed, white space
    // alone gives an empty string, and bytes that are not valid UTF-8 give nullopt.
    QVERIFY(LocalFile::writeAtomically(path, " a@example.com\n"));
    QCOMPARE(auth.getSavedEmail(), QStringLiteral("a@example.com"));
    QVERIFY(LocalFile::writeAtomically(path, "\n\n"));
    QCOMPARE(auth.getSavedEmail(), QString());
    QVERIFY(LocalFile::writeAtomically(path, "\xff\xfe"));
    QCOMPARE(auth.getSavedEmail(), std::nullopt); // not UTF-8: no value
}

ZELMIO_TEST_MAIN_WITH(LocalIdentityTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_localidentity.moc"
