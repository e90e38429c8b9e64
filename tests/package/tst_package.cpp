// The Debian package as a user's machine takes it: lintian finds no error in it, its desktop
// entry and AppStream file pass their validators, unpacked it holds every file the desktop needs,
// and its binary, away from the build tree, starts signed in against the dev service and gets
// ready (the first page asked for, the live socket open).
#include "DevService.h"
#include "support/SignedInApp.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Result of one child process. exitCode stays -1 when the process failed to start, timed out or
// crashed, so every check against 0 treats all three as failure.
struct Run
{
    int exitCode = -1;
    QString output; // standard output and standard error together
};

// Runs a program to its end with stdout and stderr merged into one channel. It waits up to 10 s
// for the start and 240 s for the finish. On either timeout the output is replaced by a message
// naming the program. A crash keeps the output but reports -1.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(240000))
        return {-1, program + u" did not finish"_s};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString architecture()
{
    // Trimmed so the newline dpkg prints does not end up in the package file name or in the
    // Architecture comparison.
    return run(u"dpkg"_s, {u"--print-architecture"_s}).output.trimmed();
}

// initTestCase looks up each of these on PATH before any test runs.
const QStringList kTools{u"dpkg"_s, u"dpkg-deb"_s, u"lintian"_s, u"appstreamcli"_s, u"desktop-file-validate"_s};

// These paths are relative to the unpacked root, and several tests share them.
const QString kDesktopEntry = u"usr/share/applications/app.zelmio.Zelmio.desktop"_s;
const QString kMetainfo = u"usr/share/metainfo/app.zelmio.Zelmio.metainfo.xml"_s;
const QString kBinary = u"usr/bin/zelmio"_s;

} // namespace

class PackageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lintianFindsNoError();
    void theControlFieldsNameThePackageAndItsLibraries();
    void everyFileIsInThePackage_data();
    void everyFileIsInThePackage();
    void theDesktopEntryIsValidAndOpensZelmioAddresses();
    void theAppStreamFileIsValid();
    void theUnpackedBinaryStartsSignedInAndGetsReady();

private:
    // Turns a path inside the package, such as kBinary, into where dpkg -x put it under the
    // temporary root.
    QString unpacked(const QString &path) const { return m_root.filePath(path); }

    QString m_package;
    // Holds the unpacked package for the whole test case. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_root;
    DevService m_service;
    // Declared after m_service because it is built from it, and members are constructed in
    // declaration order.
    TestSupport::SignedInApp m_signedIn{m_service};
    // Set only after signIn succeeded, so cleanupTestCase signs out only when this test wrote a
    // session to the keyring.
    bool m_signedInToKeyring = false;
};

void PackageTest::initTestCase()
{
    // On CI a missing tool fails the run. Locally it only skips, and QSKIP in initTestCase skips
    // every test of the case.
    QStringList missing;
    for (const QString &tool : kTools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (!missing.isEmpty()) {
        const QByteArray why = "needs " + missing.join(u", "_s).toUtf8() + " (scripts/install-deps installs them)";
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    // The expected file is <dir>/zelmio_<version>_<arch>.deb, for example ending in _amd64.deb on
    // an amd64 host.
    m_package = QStringLiteral(ZELMIO_PACKAGE_DIR "/zelmio_" ZELMIO_PACKAGE_VERSION "_") + architecture() + u".deb"_s;
    QVERIFY2(QFile::exists(m_package), qPrintable(m_package + u" is missing: make package makes it"_s));
    QVERIFY(m_root.isValid());
    // dpkg -x extracts the data files without installing the package or running its maintainer
    // scripts. Every later test reads from this temporary root.
    const Run unpack = run(u"dpkg"_s, {u"-x"_s, m_package, m_root.path()});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
}

void PackageTest::cleanupTestCase()
{
    if (m_signedInToKeyring)
        m_signedIn.signOut();
}

void PackageTest::lintianFindsNoError()
{
    // A tag display limit of 0 lifts lintian's cap on repeated tags, so every error line shows up.
    const Run lintian = run(u"lintian"_s, {u"--tag-display-limit"_s, u"0"_s, m_package});
    QStringList errors;
    // Only lines tagged "E: " count. Warnings and informational tags do not fail the test.
    for (const QString &line : lintian.output.split(u'\n')) {
        if (line.startsWith(u"E: "_s))
            errors << line;
    }
    // lintian exits 1 when it found errors, 2 when it could not check the package at all.
    QVERIFY2(errors.isEmpty() && lintian.exitCode != 2, qPrintable(lintian.output));
}

void PackageTest::theControlFieldsNameThePackageAndItsLibraries()
{
    // Each call runs dpkg-deb once and trims the trailing newline from the field's value.
    const auto field = [this](const QString &name) {
        return run(u"dpkg-deb"_s, {u"--field"_s, m_package, name}).output.trimmed();
    };
    QCOMPARE(field(u"Package"_s), u"zelmio"_s);
    QCOMPARE(field(u"Version"_s), QStringLiteral(ZELMIO_PACKAGE_VERSION));
    QCOMPARE(field(u"Architecture"_s), architecture());
    // Worked out from the libraries the binary links, not written by hand.
    const QString depends = field(u"Depends"_s);
    // Matched as substrings, so version constraints after a name, as in "libc6 (>= …)", do not
    // matter. The order of the libraries is not checked either.
    for (const QString &library : {u"libqt6widgets6"_s, u"libqt6websockets6"_s, u"libqt6svg6"_s, u"libxtst6"_s, u"libc6"_s})
        QVERIFY2(depends.contains(library), qPrintable(depends));
}

void PackageTest::everyFileIsInThePackage_data()
{
    QTest::addColumn<QString>("path");
    // Each row is named by its path, so a failure names the file.
    for (const QString &path : {kBinary, kDesktopEntry, u"usr/share/icons/hicolor/scalable/apps/app.zelmio.Zelmio.svg"_s,
                                kMetainfo, u"usr/share/doc/zelmio/copyright"_s, u"usr/share/doc/zelmio/changelog.gz"_s})
        QTest::newRow(qPrintable(path)) << path;
}

void PackageTest::everyFileIsInThePackage()
{
    QFETCH(QString, path);
    const QFileInfo file(unpacked(path));
    // A file that exists but is empty counts as missing. Only the binary must also be executable.
    QVERIFY2(file.isFile() && file.size() > 0, qPrintable(path));
    if (path == kBinary)
        QVERIFY(file.isExecutable());
}

void PackageTest::theDesktopEntryIsValidAndOpensZelmioAddresses()
{
    const Run validate = run(u"desktop-file-validate"_s, {unpacked(kDesktopEntry)});
    // Any output fails the test, even with exit code 0, so hints and warnings count as errors
    // here.
    QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), qPrintable(validate.output));

    QFile file(unpacked(kDesktopEntry));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each expected line must appear whole, with exactly this value. Exec with %u passes one URL,
    // and the MimeType line registers the zelmio: scheme handler.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : {u"Exec=zelmio %u"_s, u"MimeType=x-scheme-handler/zelmio;"_s, u"Icon=app.zelmio.Zelmio"_s,
                                u"X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"_s})
        QVERIFY2(lines.contains(line), qPrintable(line));
}

void PackageTest::theAppStreamFileIsValid()
{
    // --no-net keeps the validator off the network, so the result does not depend on connectivity.
    // --explain adds the reason for each issue to the output shown on failure.
    const Run validate = run(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, u"--explain"_s, unpacked(kMetainfo)});
    QVERIFY2(validate.exitCode == 0, qPrintable(validate.output));
}

void PackageTest::theUnpackedBinaryStartsSignedInAndGetsReady()
{
    // The binary is a GUI program and needs the X display that make test provides.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test");
        QSKIP("needs the X server of make test");
    }
    // A zero from start() means the dev service did not come up.
    QVERIFY(m_service.start() != 0);
    QVERIFY2(m_signedIn.signIn(u"package@example.com"_s), "the test keyring must take the session token");
    m_signedInToKeyring = true;

    QProcess app;
    QString output;
    app.setProcessChannelMode(QProcess::MergedChannels);
    // Output is collected as it arrives, so each failure message can show everything the app has
    // printed so far.
    connect(&app, &QProcess::readyRead, this, [&] { output += QString::fromUtf8(app.readAll()); });
    // Cleared first, so a GET seen later can only have come from this process.
    m_service.itemRoutes().clearRequests();
    // Starts the unpacked binary, not the build tree's one, through the signed-in helper and with
    // no extra arguments.
    m_signedIn.start(app, {}, unpacked(kBinary));
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));

    const auto firstPageAskedFor = [this] {
        const auto &requests = m_service.itemRoutes().requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const DevItemRoutes::RecordedRequest &request) {
            return request.method == "GET" && request.path == u"/clipboard/items"_s;
        });
    };
    // Ready means two things: the GET for /clipboard/items has reached the service, and exactly
    // one live socket is open. Both are polled for up to 20 s.
    QTRY_VERIFY2_WITH_TIMEOUT(firstPageAskedFor() && m_service.liveHub().openConnections() == 1, qPrintable(output),
                              20000);
    // The log line shows that startup got as far as showing the popup, not only the network side.
    QVERIFY2(output.contains(u"startApp - Step 5: showing popup"_s), qPrintable(output));

    // terminate() sends SIGTERM. A NormalExit with code 0 shows the app catches the signal and
    // exits on its own instead of dying from it.
    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(output));
}

ZELMIO_TEST_MAIN(PackageTest)
#include "tst_package.moc"
