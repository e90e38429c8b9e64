// Proves that `make test` provides what later suites rely on: a real X server and a real,
// unlocked Secret Service on a private session bus.
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <X11/Xlib.h>

class EnvironmentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xDisplayOpens();
    void secretServiceRoundTrip();

private:
    static void requireOrSkip(bool available, const char *what);
};

// Under CI a missing facility fails the test, since CI is expected to provide it; elsewhere the
// test only skips. QFAIL and QSKIP return from this helper and not from its caller, which is why
// xDisplayOpens still checks the pointer before using it.
void EnvironmentTest::requireOrSkip(bool available, const char *what)
{
    if (available)
        return;
    if (TestSupport::TestEnvironment::isCi())
        QFAIL(what);
    QSKIP(what);
}

void EnvironmentTest::xDisplayOpens()
{
    // A null name makes Xlib open the display named by the DISPLAY environment variable.
    Display *display = XOpenDisplay(nullptr);
    requireOrSkip(display != nullptr, "no X display (run under make test)");
    if (display) {
        QVERIFY(DefaultRootWindow(display) != 0);
        XCloseDisplay(display);
    }
}

void EnvironmentTest::secretServiceRoundTrip()
{
    requireOrSkip(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "no D-Bus session bus");
    const QString service = QStringLiteral("app.zelmio.Zelmio.smoke");
    // A fresh UUID in the key keeps separate runs from reading or deleting each other's entries.
    const QString key = QStringLiteral("smoke.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The non-ASCII character checks that text survives the round trip through the store
    // unchanged.
    const QString secret = QStringLiteral("s3cret-\u00e9");

    // Runs one job to completion: auto-delete is off because each job lives on this stack frame,
    // and the insecure fallback is off so that a missing Secret Service cannot be masked by a
    // weaker store. A job that does not finish within 10 seconds counts as OtherError.
    auto runJob = [](QKeychain::Job *job) {
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        // The spy is attached before start() so that a finished signal emitted during start() is
        // not missed.
        QSignalSpy finished(job, &QKeychain::Job::finished);
        job->start();
        if (!finished.wait(10000))
            return QKeychain::OtherError;
        return job->error();
    };

    QKeychain::WritePasswordJob write(service);
    write.setKey(key);
    write.setTextData(secret);
    const auto writeError = runJob(&write);
    // Only NoBackendAvailable means the Secret Service is absent; any other error falls through to
    // the comparison and fails.
    requireOrSkip(writeError != QKeychain::NoBackendAvailable, "no Secret Service");
    QCOMPARE(writeError, QKeychain::NoError);

    QKeychain::ReadPasswordJob read(service);
    read.setKey(key);
    QCOMPARE(runJob(&read), QKeychain::NoError);
    QCOMPARE(read.textData(), secret);

    QKeychain::DeletePasswordJob remove(service);
    remove.setKey(key);
    QCOMPARE(runJob(&remove), QKeychain::NoError);

    QKeychain::ReadPasswordJob readAgain(service);
    readAgain.setKey(key);
    // A fresh read after the delete must report EntryNotFound, which shows the delete reached the
    // store.
    QCOMPARE(runJob(&readAgain), QKeychain::EntryNotFound);
}

ZELMIO_TEST_MAIN(EnvironmentTest)
#include "tst_environment.moc"
