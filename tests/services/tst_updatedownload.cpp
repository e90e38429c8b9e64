/*
 * Exercises UpdateService::downloadUpdate against DevService, which serves packages and ".sig"
 * files signed with its own key; initTestCase writes the public half of that key to a temporary
 * folder and registers it in the config. TMPDIR is pointed at a folder under home so that
 * leftovers can be listed. verifyNothingLeftBehind then requires that folder to be empty and
 * Downloads to hold no package. init publishes the package under kName, and cleanup removes it,
 * deletes Downloads and restores the size cap and the download timeout. failureOf turns an awaited
 * UpdateError into its code.
 */
#include "core/AppConfig.h"
#include "DevService.h"
#include "services/HttpClient.h"
#include "services/UpdateError.h"
#include "services/UpdateService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using TestSupport::await;

namespace {

const QString kName = QStringLiteral("Zelmio-2.1.0.pkg");

// A server that answers every ".sig" with 64 bytes and every other path with `packageHead` and
// then nothing more: a package host that stalls, or one that announces more than it may send.
class StallingServer final : public QTcpServer
{
public:
    explicit StallingServer(QByteArray packageHead)
        : m_packageHead(std::move(packageHead))
    {
        connect(this, &QTcpServer::newConnection, this, &StallingServer::answer);
    }

    // The port is known only after listen succeeds, so this is called only after that.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()) + path;
    }

private:
    void answer()
    {
        // The loop ends when nextPendingConnection returns null. No socket is ever closed here, so
        // once the head is sent the connection stays open with nothing more coming.
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // The ".sig" case looks at the request line, so only signature requests get the
                // 64-byte answer.
                if (request.contains(".sig HTTP/"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + QByteArray(64, 's'));
                else
                    socket->write(m_packageHead);
            });
        }
    }

    QByteArray m_packageHead;
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// The installer download: only a verified "Zelmio-<version>.pkg" ever reaches the Downloads
// folder; every other outcome leaves it as it was and the temporary folder empty.
class UpdateDownloadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void verifiedPackageLandsInDownloads();
    void secondDownloadReplacesTheFile();
    void refusedPackages_data();
    void refusedPackages();
    void olderReleaseServedUnderTheNewerNameIsRefused();
    void hostileAddresses_data();
    void hostileAddresses();
    void onlyARegularFileIsReplaced_data();
    void onlyARegularFileIsReplaced();
    void oversizedPackageIsCutOff();
    void stalledServerFailsTheDownload();

private:
    QString packageUrl(const QString &name = kName) const
    {
        return m_service.apiBaseUrl() + QLatin1String("/downloads/") + name;
    }
    QString downloads() const { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }
    void verifyNothingLeftBehind();
    // The error the download of `url` ends with; nullopt when the package is accepted.
    std::optional<UpdateError::Code> failureOf(const QString &url);

    DevService m_service;
    QTemporaryDir m_keys;
    QString m_tempFolder;
    QByteArray m_package;
    // Built on the shared services' HTTP client and config, so the key files and the download
    // timeout set on them in this test apply to it.
    UpdateService m_updates{TestSupport::services().http(), TestSupport::services().auth(),
                            TestSupport::services().config(), TestSupport::services().packageVerifier()};
    QList<double> m_progress;
};

void UpdateDownloadTest::initTestCase()
{
    QVERIFY(m_service.start() != 0);
    QVERIFY(m_keys.isValid());
    // The verifier is given only this public key, so anything signed with another key must fail.
    QVERIFY(m_service.updates().signingKey().writePublicKey(m_keys.filePath(QStringLiteral("publisher.pem"))));
    TestSupport::services().config().setUpdatePublicKeyFiles({m_keys.filePath(QStringLiteral("publisher.pem"))});
    // A temporary folder of this test's own, so that leftovers can be counted.
    m_tempFolder = QDir::homePath() + QLatin1String("/tmp");
    QVERIFY(QDir().mkpath(m_tempFolder));
    // m_keys was created as a member before TMPDIR changed, so the key folder lies outside the
    // folder whose entries are counted.
    qputenv("TMPDIR", QFile::encodeName(m_tempFolder));
    // Four marker bytes and 300,000 filler bytes make 300,004 in all, above the 100,000-byte cap
    // that oversizedPackageIsCutOff sets.
    m_package = QByteArray("xar!") + QByteArray(300000, 'z');
}

void UpdateDownloadTest::init()
{
    m_service.updates().publishPackage(kName, m_package);
    m_progress.clear();
}

void UpdateDownloadTest::cleanup()
{
    m_service.updates().removePackage(kName);
    QDir(downloads()).removeRecursively();
    // Tests lower these limits; putting them back gives the next test kMaxPackageBytes and 60
    // seconds again.
    m_updates.setMaxPackageBytes(UpdateService::kMaxPackageBytes);
    TestSupport::services().http().setDownloadTimeout(std::chrono::seconds(60));
}

void UpdateDownloadTest::verifyNothingLeftBehind()
{
    QCOMPARE(entriesOf(m_tempFolder), QStringList());
    const QStringList left = entriesOf(downloads());
    // Only entries matching the package name count, so unrelated files in Downloads are tolerated.
    QVERIFY2(left.filter(QStringLiteral("Zelmio")).isEmpty(), qPrintable(left.join(u' ')));
}

std::optional<UpdateError::Code> UpdateDownloadTest::failureOf(const QString &url)
{
    // Only UpdateError is caught; any other exception passes through and fails the calling test.
    try {
        await(m_updates.downloadUpdate(url, {}));
        return std::nullopt;
    } catch (const UpdateError &error) {
        return error.code();
    }
}

void UpdateDownloadTest::verifiedPackageLandsInDownloads()
{
    // The progress values must end at exactly 1.0 and never go down.
    const QString path = await(m_updates.downloadUpdate(packageUrl(), [this](double f) { m_progress << f; }));
    QCOMPARE(path, QDir(downloads()).filePath(kName));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_package);
    QVERIFY(!m_progress.isEmpty());
    QCOMPARE(m_progress.constLast(), 1.0);
    QVERIFY(std::is_sorted(m_progress.cbegin(), m_progress.cend()));
    // Success leaves no temporary file behind either.
    QCOMPARE(entriesOf(m_tempFolder), QStringList());
}

void UpdateDownloadTest::secondDownloadReplacesTheFile()
{
    QVERIFY(QDir().mkpath(downloads()));
    // A stale file of the same name is replaced in place; the returned path then holds the new
    // bytes.
    QFile stale(QDir(downloads()).filePath(kName));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("an older download");
    stale.close();
    const QString path = await(m_updates.downloadUpdate(packageUrl(), {}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_package);
}

void UpdateDownloadTest::refusedPackages_data()
{
    QTest::addColumn<QByteArray>("served");      // the package bytes served
    QTest::addColumn<QByteArray>("signature");   // the ".sig" served; null: 404 page
    QTest::addColumn<bool>("packageMissing");    // the package path answers an HTML 404 page

    DevSigningKey stranger;
    const DevSigningKey &publisher = m_service.updates().signingKey();
    QByteArray flipped = m_package;
    // Flips one bit at offset 1000, so the size stays the same while the signed bytes differ.
    flipped[1000] = char(flipped.at(1000) ^ 0x20);
    const QByteArray older = QByteArray("xar!") + QByteArray(1000, 'o');

    // An empty ".sig" and a missing one that answers 404 are both refused.
    QTest::newRow("unsigned (empty .sig)") << m_package << QByteArray("") << false;
    QTest::newRow("missing .sig") << m_package << QByteArray() << false;
    const QByteArray good = publisher.signPackage(kName, m_package);

    QTest::newRow("signed with another key") << m_package << stranger.signPackage(kName, m_package) << false;
    QTest::newRow("one byte flipped") << flipped << good << false;
    QTest::newRow("signature of another package") << m_package << publisher.signPackage(kName, older) << false;
    // The signature covers the package name as well as its bytes, so a signature over the bytes
    // alone fails.
    QTest::newRow("the bytes signed without a name") << m_package << publisher.sign(m_package) << false;
    // The signature must be served as raw bytes; the base64 text of a good signature is refused.
    QTest::newRow("signature in text form") << m_package << good.toBase64() << false;
    QTest::newRow("HTML 404 page for the package") << m_package << good << true;
}

void UpdateDownloadTest::refusedPackages()
{
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, signature);
    QFETCH(bool, packageMissing);
    m_service.updates().publishPackage(kName, served);
    m_service.updates().setSignature(kName, signature);
    if (packageMissing) {
        m_service.updates().removePackage(kName);
        // The signature is set again after the removal, so it is still served while the package
        // path answers the 404 page.
        m_service.updates().setSignature(kName, signature);
    }
    // Every refused row ends with downloadFailed and the same clean state.
    QVERIFY(failureOf(packageUrl()) == UpdateError::Code::downloadFailed);
    verifyNothingLeftBehind();
}

void UpdateDownloadTest::olderReleaseServedUnderTheNewerNameIsRefused()
{
    // A genuine older release with the signature its publisher made for it, offered by a host
    // (or anyone in the way) as the newer one: the bytes and the signature match, the name not.
    const QString olderName = QStringLiteral("Zelmio-2.0.0.pkg");
    const QByteArray older = QByteArray("xar!") + QByteArray(1000, 'o');
    DevUpdateRoutes &updates = m_service.updates();
    updates.publishPackage(olderName, older);
    // Shows first that the older release is accepted under its own name, so the refusal below can
    // come only from the name.
    QCOMPARE(await(m_updates.downloadUpdate(packageUrl(olderName), {})), QDir(downloads()).filePath(olderName));
    QDir(downloads()).removeRecursively();

    updates.publishPackage(kName, older);
    // servedFile returns the older release's own signature, which is then served under the newer
    // name.
    updates.setSignature(kName, updates.servedFile(olderName + QLatin1String(".sig")));
    QVERIFY(failureOf(packageUrl()) == UpdateError::Code::downloadFailed);
    verifyNothingLeftBehind();
    updates.removePackage(olderName);
}

void UpdateDownloadTest::hostileAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<UpdateError::Code>("code");
    const QString base = m_service.apiBaseUrl() + QLatin1String("/downloads/");
    const auto failed = UpdateError::Code::downloadFailed;
    // Addresses that are not usable http(s) URLs, including plain http to a non-loopback host,
    // fail as invalidURL. Addresses that parse but whose last segment is not a proper package name
    // fail as downloadFailed.
    const auto invalid = UpdateError::Code::invalidURL;

    // The version passed through buildDownloadUrl holds ../ segments, and the download must refuse
    // the result.
    QTest::newRow("version with ../") << UpdateService::buildDownloadUrl(base, QStringLiteral("../../../.bashrc")) << failed;
    QTest::newRow("encoded separators") << base + QStringLiteral("Zelmio-2.1.0%2F..%2F..%2F.profile.pkg") << failed;
    QTest::newRow("name is ..") << base + QStringLiteral("Zelmio-2.1.0.pkg/..") << failed;
    QTest::newRow("not a package name") << base + QStringLiteral("install.sh") << failed;
    QTest::newRow("version with blanks") << base + QStringLiteral("Zelmio-2.1 .0.pkg") << invalid;
    QTest::newRow("double dot in version") << base + QStringLiteral("Zelmio-2..1.pkg") << failed;
    QTest::newRow("hidden file") << base + QStringLiteral(".Zelmio-2.1.0.pkg") << failed;
    QTest::newRow("no name") << base << failed;
    QTest::newRow("file scheme") << "file:///etc/Zelmio-2.1.0.pkg" << invalid;
    QTest::newRow("ftp scheme") << "ftp://127.0.0.1/Zelmio-2.1.0.pkg" << invalid;
    QTest::newRow("plain http to a remote host") << "http://example.com/Zelmio-2.1.0.pkg" << invalid;
    QTest::newRow("relative") << "Zelmio-2.1.0.pkg" << invalid;
    QTest::newRow("empty") << "" << invalid;
    QTest::newRow("not a URL") << "http://[::1/Zelmio-2.1.0.pkg" << invalid;
}

void UpdateDownloadTest::hostileAddresses()
{
    QFETCH(QString, url);
    QFETCH(UpdateError::Code, code);
    const qsizetype requests = m_service.updates().downloadRequests().size();
    QVERIFY(failureOf(url) == code);
    QCOMPARE(m_service.updates().downloadRequests().size(), requests); // refused before any request
    verifyNothingLeftBehind();
    // Makes sure the ../.bashrc row did not write a file into the home folder.
    QVERIFY(!QFile::exists(QDir::homePath() + QLatin1String("/.bashrc.pkg")));
}

void UpdateDownloadTest::onlyARegularFileIsReplaced_data()
{
    QTest::addColumn<bool>("folder"); // a folder in the way, else a symbolic link
    QTest::newRow("folder") << true;
    QTest::newRow("symbolic link") << false;
}

void UpdateDownloadTest::onlyARegularFileIsReplaced()
{
    QFETCH(bool, folder);
    QVERIFY(QDir().mkpath(downloads()));
    const QString destination = QDir(downloads()).filePath(kName);
    // A file outside Downloads that a symbolic link at the destination would point to; it must
    // keep its bytes.
    const QString target = QDir::homePath() + QLatin1String("/precious.txt");
    QFile precious(target);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    if (folder)
        QVERIFY(QDir().mkpath(destination + QLatin1String("/inside")));
    else
        QVERIFY(QFile::link(target, destination));

    // Only the exception type is checked here. What matters is that the folder or link stays in
    // place and the temporary folder stays empty.
    QVERIFY_THROWS_EXCEPTION(UpdateError, await(m_updates.downloadUpdate(packageUrl(), {})));
    QCOMPARE(QFileInfo(destination).isDir(), folder);
    QCOMPARE(QFileInfo(destination).isSymLink(), !folder);
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me"));
    QFile::remove(target);
    QCOMPARE(entriesOf(m_tempFolder), QStringList());
}

void UpdateDownloadTest::oversizedPackageIsCutOff()
{
    // Announced by its length: refused at the header, before the body.
    StallingServer announced("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nxar!");
    QVERIFY(announced.listen(QHostAddress::LocalHost));
    // The server sends nothing after the head, so the download can only end by refusing the
    // header; waiting for the body would hang until a timeout.
    QVERIFY_THROWS_EXCEPTION(UpdateError, await(m_updates.downloadUpdate(announced.url(kName), {})));
    verifyNothingLeftBehind();

    // Sent without a length: cut off once the bound is passed.
    m_updates.setMaxPackageBytes(100000);
    // DevService's 300,004-byte package passes the 100,000-byte cap while streaming.
    QVERIFY_THROWS_EXCEPTION(UpdateError, await(m_updates.downloadUpdate(packageUrl(), {})));
    verifyNothingLeftBehind();
}

void UpdateDownloadTest::stalledServerFailsTheDownload()
{
    // 300 ms without data must fail the download; cleanup puts back 60 seconds.
    TestSupport::services().http().setDownloadTimeout(std::chrono::milliseconds(300));
    // The head announces 5000 bytes, then 1004 are sent and nothing more.
    StallingServer stalling("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nxar!" + QByteArray(1000, 'z'));
    QVERIFY(stalling.listen(QHostAddress::LocalHost));
    // A stall surfaces as TransportError rather than UpdateError, and it still leaves nothing
    // behind.
    QVERIFY_THROWS_EXCEPTION(TransportError, await(m_updates.downloadUpdate(stalling.url(kName), {})));
    verifyNothingLeftBehind();
}

ZELMIO_TEST_MAIN(UpdateDownloadTest)
#include "tst_updatedownload.moc"
