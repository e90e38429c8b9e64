/*
 * Tests SingleInstanceManager, where a first copy claims a named local socket through
 * ensureSingleInstance and a later copy with the same name gets false and hands its request over.
 * A handed-over request arrives on the first copy as activationRequested, or as urlReceived when
 * URLs were passed. Other cases check which folder may hold the socket, given XDG_RUNTIME_DIR, a
 * cache fallback and a shared temporary name, as well as its permissions, recovery from a leftover
 * file, dropping of malformed input and limits on idle connections. For the folder cases, prepare
 * builds each folder on disk and ScopedEnv points the environment at it before the manager is
 * made.
 */
#include "app/SingleInstanceManager.h"
#include "support/ScopedEnv.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using TestSupport::ScopedEnv;

namespace {

// A folder as a test prepares it: its mode, its owner, or a link to a private folder.
enum class Shape { Private, OpenToAll, OtherOwner, Link, Missing };

// Returns true once the shape exists on disk, and Missing succeeds without creating anything. For
// Link, the private target is made first and then a symlink at path, so path leads to a 0700
// folder but is itself a link.
bool prepare(const QString &path, Shape shape, const QString &linkTarget)
{
    const QByteArray name = QFile::encodeName(path);
    switch (shape) {
    case Shape::Missing:
        return true;
    case Shape::Link:
        return mkdir(QFile::encodeName(linkTarget).constData(), 0700) == 0 && symlink(QFile::encodeName(linkTarget).constData(), name.constData()) == 0;
    case Shape::Private:
        return mkdir(name.constData(), 0700) == 0;
    case Shape::OpenToAll:
        // chmod runs after mkdir because mkdir's mode is reduced by the umask, so asking mkdir for
        // 0777 could leave 0755.
        return mkdir(name.constData(), 0700) == 0 && chmod(name.constData(), 0777) == 0;
    case Shape::OtherOwner:
        // The tests run as root in CI's container; another user's folder is made by chown.
        return mkdir(name.constData(), 0700) == 0 && chown(name.constData(), 54321, 54321) == 0;
    }
    // Reached only by a value outside the enumerators, which then fails the caller's QVERIFY.
    return false;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondCopyActivatesTheFirst();
    void secondCopyForwardsItsUrl();
    void staleSocketIsRecovered();
    void socketIsUserOnly();
    void garbageIsDropped();
    // QtTest runs the test of the same name once for each row added here.
    void onlyAPrivateFolderHoldsTheSocket_data();
    void onlyAPrivateFolderHoldsTheSocket();
    void idleConnectionsAreBoundedAndTimedOut();
};

void SingleInstanceTest::onlyAPrivateFolderHoldsTheSocket_data()
{
    // Shapes are stored as ints and cast back to Shape in the test.
    QTest::addColumn<int>("runtime");  // the shape of $XDG_RUNTIME_DIR
    QTest::addColumn<int>("fallback"); // the shape of <cache>/zelmio before the start
    QTest::addColumn<int>("shared");   // the shape of <tmp>/zelmio-<uid>, a name anyone can take
    QTest::addColumn<QString>("expected"); // "runtime", "fallback" or "" (no check)
    // shared defaults to Missing, so only the last two rows set it.
    const auto row = [](const char *name, Shape runtime, Shape fallback, const QString &expected,
                        Shape shared = Shape::Missing) {
        QTest::newRow(name) << int(runtime) << int(fallback) << int(shared) << expected;
    };
    row("private runtime folder", Shape::Private, Shape::Missing, u"runtime"_s);
    row("runtime folder open to all", Shape::OpenToAll, Shape::Missing, u"fallback"_s);
    row("runtime folder of another user", Shape::OtherOwner, Shape::Missing, u"fallback"_s);
    row("runtime folder is a link", Shape::Link, Shape::Missing, u"fallback"_s);
    row("no runtime folder", Shape::Missing, Shape::Missing, u"fallback"_s);
    row("own fallback folder from an earlier run", Shape::Missing, Shape::Private, u"fallback"_s);
    // An empty expected value means no folder is acceptable: the manager is expected to have no
    // socket path and to run without the check.
    row("fallback folder made by another user", Shape::Missing, Shape::OtherOwner, QString());
    row("fallback folder open to all", Shape::OpenToAll, Shape::OpenToAll, QString());
    row("fallback folder is a link", Shape::Missing, Shape::Link, QString());
    // Another local user cannot switch the check off by taking the old shared name first.
    row("another user took the shared temporary name", Shape::Missing, Shape::Missing, u"fallback"_s, Shape::OtherOwner);
    row("the shared temporary name is open to all", Shape::Missing, Shape::Missing, u"fallback"_s, Shape::OpenToAll);
}

// Builds the three folders, sets the environment, then checks where the socket went and that it
// was never placed anywhere unsafe.
void SingleInstanceTest::onlyAPrivateFolderHoldsTheSocket()
{
    QFETCH(int, runtime);
    QFETCH(int, fallback);
    QFETCH(int, shared);
    QFETCH(QString, expected);
    const QList<Shape> shapes{Shape(runtime), Shape(fallback), Shape(shared)};
    // Only root may chown a folder to another uid, so rows that need that are skipped for other
    // users.
    if (shapes.contains(Shape::OtherOwner) && getuid() != 0)
        QSKIP("making another user's folder needs root");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString runtimePath = root.filePath(u"runtime"_s);
    const QString tmpPath = root.filePath(u"tmp"_s);
    const QString cachePath = root.filePath(u"cache"_s);
    QVERIFY(QDir().mkpath(tmpPath));
    QVERIFY(QDir().mkpath(cachePath));
    const QString fallbackPath = cachePath + u"/zelmio"_s;
    // For uid 1000, this is <tmp>/zelmio-1000.
    const QString sharedPath = tmpPath + u"/zelmio-"_s + QString::number(getuid());
    QVERIFY(prepare(runtimePath, Shape(runtime), root.filePath(u"runtime-target"_s)));
    QVERIFY(prepare(fallbackPath, Shape(fallback), root.filePath(u"fallback-target"_s)));
    QVERIFY(prepare(sharedPath, Shape(shared), root.filePath(u"shared-target"_s)));
    // For Missing, the variable is given an empty QByteArray, so no runtime folder is offered.
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", Shape(runtime) == Shape::Missing ? QByteArray() : QFile::encodeName(runtimePath));
    ScopedEnv tmpEnv("TMPDIR", QFile::encodeName(tmpPath));
    ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(cachePath));

    // The test expects socketPath to be settled once the manager is constructed, so the
    // environment must already be set.
    SingleInstanceManager manager(u"t6.socket"_s);
    // For example, "fallback" picks <cache>/zelmio, and the socket is then expected at
    // <cache>/zelmio/t6.socket.
    const QString folder = expected == u"runtime"_s ? runtimePath : expected == u"fallback"_s ? fallbackPath : QString();
    QCOMPARE(manager.socketPath(), folder.isEmpty() ? QString() : folder + u"/t6.socket"_s);
    // ensureSingleInstance is expected to return true even when no folder was usable.
    QVERIFY(manager.ensureSingleInstance()); // runs, with the check or without it
    QVERIFY(!QFile::exists(sharedPath + u"/t6.socket"_s)); // never under a name anyone can take
    if (folder.isEmpty()) {
        // Nothing was put where a stranger could listen or read.
        QVERIFY(!QFile::exists(fallbackPath + u"/t6.socket"_s));
        // Without a socket there is no copy to reach, so the hand-over is expected to fail.
        QVERIFY(!manager.forwardToRunningCopy({u"zelmio://oauth/callback?token=abc"_s}));
        return;
    }
    struct stat info {};
    // lstat judges a link itself rather than its target, and the folder must have mode 0700 and be
    // owned by the current user.
    QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
    QCOMPARE(info.st_uid, getuid());
    // A second copy must find the first one through the same folder.
    SingleInstanceManager second(u"t6.socket"_s);
    QVERIFY(!second.ensureSingleInstance());
}

void SingleInstanceTest::idleConnectionsAreBoundedAndTimedOut()
{
    SingleInstanceManager first(u"t7.socket"_s);
    // Idle clients are expected to be dropped after 300 ms.
    first.setConnectionTimeout(300ms);
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    // Far more idle connections than the copy serves at once.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // 40 clients are far more than the 8 the test allows to stay connected.
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first.socketPath());
    }
    // Events are processed first so the socket states reflect what the server did.
    const auto openCount = [&idle] {
        QCoreApplication::processEvents();
        return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };
    QTRY_VERIFY(openCount() <= 8);
    // Those still held are let go after the time-out; then a real hand-over is served.
    QTRY_COMPARE(openCount(), 0);
    SingleInstanceManager second(u"t7.socket"_s);
    QVERIFY(!second.ensureSingleInstance());
    QVERIFY(activated.wait(3000));
}

void SingleInstanceTest::secondCopyActivatesTheFirst()
{
    SingleInstanceManager first(QStringLiteral("t1.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    SingleInstanceManager second(QStringLiteral("t1.socket"));
    QVERIFY(!second.ensureSingleInstance());
    // The count of 1 rules out a repeated signal.
    QVERIFY(activated.wait(3000));
    QCOMPARE(activated.size(), 1);
}

void SingleInstanceTest::secondCopyForwardsItsUrl()
{
    SingleInstanceManager first(QStringLiteral("t2.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy urls(&first, &SingleInstanceManager::urlReceived);
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    SingleInstanceManager second(QStringLiteral("t2.socket"));
    // A URL passed with the hand-over should arrive as urlReceived and not as an activation.
    QVERIFY(!second.ensureSingleInstance({QStringLiteral("zelmio://oauth/callback?token=abc")}));
    QVERIFY(urls.wait(3000));
    QCOMPARE(urls.at(0).at(0).toString(), QStringLiteral("zelmio://oauth/callback?token=abc"));
    QCOMPARE(activated.size(), 0);
}

void SingleInstanceTest::staleSocketIsRecovered()
{
    const QString name = QStringLiteral("t3.socket");
    SingleInstanceManager probe(name);
    // a socket file nobody listens on, as a crashed copy leaves it
    QFile stale(probe.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstanceManager fresh(name);
    // ensureSingleInstance is expected to replace the leftover file and start listening.
    QVERIFY(fresh.ensureSingleInstance());
    QLocalSocket client;
    client.connectToServer(fresh.socketPath());
    QVERIFY(client.waitForConnected(2000));
}

void SingleInstanceTest::socketIsUserOnly()
{
    SingleInstanceManager first(QStringLiteral("t4.socket"));
    QVERIFY(first.ensureSingleInstance());
    const auto permissions = QFile::permissions(first.socketPath());
    // Read and write bits for group and others must all be clear.
    QCOMPARE(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
}

void SingleInstanceTest::garbageIsDropped()
{
    SingleInstanceManager first(QStringLiteral("t5.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy urls(&first, &SingleInstanceManager::urlReceived);
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    QLocalSocket client;
    client.connectToServer(first.socketPath());
    QVERIFY(client.waitForConnected(2000));
    // The lines look close to requests without matching any, and the 20000 bytes that follow carry
    // no newline.
    client.write("hello\n\x01\x02\nactivatex\n");
    client.write(QByteArray(20000, 'x'));
    QVERIFY(client.waitForBytesWritten(2000));
    // The absence of a signal cannot be polled for, so the test waits a fixed time.
    QTest::qWait(200); // a request read from the garbage would be announced within this
    QCOMPARE(urls.size(), 0);
    QCOMPARE(activated.size(), 0);
}

ZELMIO_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
