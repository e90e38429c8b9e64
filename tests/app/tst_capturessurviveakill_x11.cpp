// A real signed-in copy is killed (SIGKILL: nothing unwinds, as when it crashes or the X server
// goes away) while the service holds its uploads unanswered. Every capture it made is on disk,
// and the next start keeps each one as a draft, an image with its picture.
#include "DevService.h"
#include "models/ImageDecoder.h"
#include "services/DraftManager.h"
#include "support/ServiceFixture.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/XclipCopier.h"

#include <QDir>
#include <QImage>
#include <QProcess>

namespace {

// Counts every POST to /clipboard/items the service recorded, whether it was held or answered.
int uploadsSent(DevService &service)
{
    int posts = 0;
    for (const auto &request : service.itemRoutes().requests())
        posts += request.method == "POST" && request.path == QLatin1String("/clipboard/items") ? 1 : 0;
    return posts;
}

} // namespace

// Runs the real application as a child process against the DevService and checks what survives a
// SIGKILL.
class CapturesSurviveAKillTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void capturesWithoutAnAnswerAreDraftsAtTheNextStart();

private:
    // Starts the app and waits until it captures; its standard output goes to `output`.
    bool startApp(QProcess &app, QString &output);

    DevService m_service;
    // Built from m_service, which is declared before it and so exists first.
    TestSupport::SignedInApp m_signedIn{m_service};
};

void CapturesSurviveAKillTest::initTestCase()
{
    // The copies need xclip and the test X server. On CI their absence is a failure; elsewhere the
    // case is skipped.
    if (!TestSupport::XclipCopier::isAvailable()) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test and xclip");
        QSKIP("needs the X server of make test and xclip");
    }
    QVERIFY(m_service.start() != 0);
    // Stores a session token in the test keyring, so each started copy is signed in.
    QVERIFY2(m_signedIn.signIn(QStringLiteral("killed@example.com")), "the test keyring must take the session token");
}

void CapturesSurviveAKillTest::cleanupTestCase()
{
    // Signs out only when initTestCase got past its xclip check.
    if (TestSupport::XclipCopier::isAvailable())
        m_signedIn.signOut();
}

bool CapturesSurviveAKillTest::startApp(QProcess &app, QString &output)
{
    // Gathers stdout as it arrives. The lambda captures app and output by reference; both live in
    // the caller for the whole run.
    connect(&app, &QProcess::readyReadStandardOutput, this, [&] { output += QString::fromUtf8(app.readAllStandardOutput()); });
    // Standard error goes straight to the test's own stderr; only stdout is read.
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_signedIn.start(app);
    if (!app.waitForStarted(10000))
        return false;
    // Returns true only once the app has logged the end of its start-up, within 30 s.
    return QTest::qWaitFor([&output] { return output.contains(QStringLiteral("[AppDelegate] startApp - completed")); },
                           30000);
}

void CapturesSurviveAKillTest::capturesWithoutAnAnswerAreDraftsAtTheNextStart()
{
    // The service accepts uploads but does not answer them, so each capture stays pending in the
    // app.
    m_service.itemRoutes().setHoldUploads(true);
    QProcess first;
    QString firstOutput;
    QVERIFY2(startApp(first, firstOutput), qPrintable(firstOutput));

    TestSupport::XclipCopier copier;
    const QStringList texts{QStringLiteral("copied before the kill"), QStringLiteral("https://example.com/also-copied")};
    // Copies one at a time. Each must reach the service as a held upload (count i + 1) before the
    // next, so every capture is pending when the kill comes.
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY(copier.copy(texts.at(i).toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(m_service.itemRoutes().heldUploads(), i + 1, 15000);
    }
    // A 48×32 dark magenta PNG, copied as image/png, checked by size and colour after the restart.
    const QByteArray png = TestSupport::ServiceFixture::pngBytes(Qt::darkMagenta, {48, 32});
    QVERIFY(copier.copy(png, QStringLiteral("image/png")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service.itemRoutes().heldUploads(), 3, 15000);

    // kill() sends SIGKILL, so the app runs no shutdown code.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    DraftManager &drafts = TestSupport::services().drafts();
    QVERIFY(drafts.loadDrafts().isEmpty()); // no upload ever failed
    // Each of the three pending captures left one JSON file in the held-captures folder.
    QCOMPARE(QDir(drafts.heldCapturesFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 3);

    // The service answers again; the next start keeps the three as drafts and sends none again.
    m_service.itemRoutes().setHoldUploads(false);
    // Second run of the same binary with the same keyring and folders.
    QProcess second;
    QString secondOutput;
    QVERIFY2(startApp(second, secondOutput), qPrintable(secondOutput));
    // The folder empties as the second start turns the held captures into drafts.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(drafts.heldCapturesFolder()).isEmpty(), 10000);
    const QList<ClipboardEntry> kept = drafts.loadDrafts();
    QCOMPARE(kept.size(), 3);
    QStringList keptTexts;
    for (const ClipboardEntry &draft : kept) {
        // Each capture from the killed run comes back marked as a failed upload.
        QVERIFY(draft.uploadFailed);
        // Text and URL drafts are checked by content; the image is checked by decoding its stored
        // picture.
        if (draft.contentType != QLatin1String("image")) {
            keptTexts << draft.content.value_or(QString());
            continue;
        }
        QVERIFY(draft.displayImageData);
        const QImage picture = ImageDecoder::decodeFile(*draft.displayImageData);
        QCOMPARE(picture.size(), QSize(48, 32));
        // Pixel (10, 10) lies inside the 48×32 picture, so it must have the copied colour.
        QCOMPARE(picture.pixelColor(10, 10), QColor(Qt::darkMagenta));
    }
    // The two text drafts keep their copy order; the second, a web address, was typed as "url".
    QCOMPARE(keptTexts, texts);
    QCOMPARE(kept.at(1).contentType, QStringLiteral("url"));
    // Still three POSTs in all: the second start re-sent none of the held captures.
    QCOMPARE(uploadsSent(m_service), 3);

    // terminate() sends SIGTERM, letting the second run shut down normally.
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
}

ZELMIO_TEST_MAIN(CapturesSurviveAKillTest)
#include "tst_capturessurviveakill_x11.moc"
