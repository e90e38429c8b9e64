/*
 * Exercises CaptureUpload::start against a local DevService. Each test builds a ClipboardEntry,
 * starts an upload through TestSupport::uploadServices() and waits for
 * Notifications::uploadCompleted or uploadFailed. initTestCase starts the service once and gives
 * the API a token provider for a fresh account. init then points the config at that service,
 * clears the drafts and clears the service's request log, so every test begins from the same
 * shared state. Tests steer the service through its item routes (forced statuses, dropped
 * connections, held uploads). They judge the result by the signals, the drafts store, the
 * held-captures folder and the captured log lines.
 */
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/CaptureUpload.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUuid>

namespace {

// Sentinel status values for the outcomes table. kRefused makes the test point the API at a port
// nothing listens on. kNotForced leaves the service to answer on its own, which the table expects
// to store the item.
constexpr int kRefused = -1; // no service listening
constexpr int kNotForced = 0;

// Gives each capture a fresh upper-case UUID as its local id and a fixed UTC time with
// milliseconds. The request-body test can then expect that exact timestamp back in ISO form.
ClipboardEntry capturedText(const QString &content, const QString &contentType = QStringLiteral("text"))
{
    ClipboardEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.contentType = contentType;
    entry.content = content;
    entry.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    return entry;
}

// Builds an image capture in the state the watcher hands it over: uploading, not a thumbnail, with
// displayImageData naming a PNG after the id. The path is never read; the PNG bytes go to start()
// separately.
ClipboardEntry capturedImage()
{
    ClipboardEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.contentType = QStringLiteral("image");
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.isUploading = true;
    entry.isThumbnail = false;
    entry.displayImageData = QStringLiteral("/somewhere/Images/") + entry.id + QLatin1String(".png");
    return entry;
}

// A picture the service has not seen yet in this run (it refuses repeats as duplicates).
QByteArray freshPng()
{
    // The static counter survives between calls, so each call fills the picture with a different
    // colour and produces different PNG bytes.
    static int counter = 0;
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(QRgb(0x102030u + 0x050301u * quint32(++counter))));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Scans the drafts on disk by local id and returns nullopt when none matches, so tests can assert
// both presence and absence.
std::optional<ClipboardEntry> draftWithId(const QString &id)
{
    for (const ClipboardEntry &draft : TestSupport::services().drafts().loadDrafts()) {
        if (draft.id == id)
            return draft;
    }
    return std::nullopt;
}

} // namespace

class CaptureUploadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void outcomes_data();
    void outcomes();
    void sendsTheCaptureAsCapturedWithTheDeviceId();
    void watcherUploadsWhatItCaptures();
    void uploadCutOffIsNeverSentAgain_data();
    void uploadCutOffIsNeverSentAgain();
    void captureIsOnDiskWhileItsUploadRuns();

private:
    QString refusedBaseUrl();

    // A single service serves the whole run. Its store keeps earlier uploads between tests, which
    // is why each upload here carries unique content.
    DevService m_service;
    QString m_token;
};

void CaptureUploadTest::initTestCase()
{
    // A start() result of 0 is treated as a failure to start.
    QVERIFY(m_service.start() != 0);
    const qint64 account = m_service.store().createAccount(QStringLiteral("capture@example.com"), QStringLiteral("pw")).id;
    m_token = m_service.store().issueToken(account);
    // The lambda reads m_token on every call, so every upload is authenticated as the account
    // created just above.
    TestSupport::services().api().setTokenProvider([this] { return std::optional<QString>(m_token); });
}

void CaptureUploadTest::init()
{
    // Restored before each test because the refused rows point the config at a dead port.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().drafts().clearAllDrafts();
    m_service.itemRoutes().clearRequests();
}

QString CaptureUploadTest::refusedBaseUrl()
{
    // Finds a free local port by listening on an ephemeral port and closing it again, so
    // connections there are refused. Returns an empty string if listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there any more
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Ten rows: five service answers, each for a text capture and an image capture.
void CaptureUploadTest::outcomes_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected"); // "stored", "duplicate" or "failed"
    for (const bool image : {false, true}) {
        const char *kind = image ? "image" : "text";
        QTest::addRow("%s 201", kind) << image << kNotForced << QStringLiteral("stored");
        QTest::addRow("%s 409", kind) << image << 409 << QStringLiteral("duplicate");
        QTest::addRow("%s 500", kind) << image << 500 << QStringLiteral("failed");
        QTest::addRow("%s 401", kind) << image << 401 << QStringLiteral("failed");
        QTest::addRow("%s refused", kind) << image << kRefused << QStringLiteral("failed");
    }
}

void CaptureUploadTest::outcomes()
{
    QFETCH(bool, image);
    QFETCH(int, status);
    QFETCH(QString, expected);

    // A refused row swaps the base URL for this test only. Other statuses are forced on the next
    // upload request only.
    if (status == kRefused)
        TestSupport::services().config().setApiBaseUrl(refusedBaseUrl());
    else if (status != kNotForced)
        m_service.itemRoutes().forceNextStatus(DevItemRoutes::Route::UploadItem, status);

    const ClipboardEntry entry = image ? capturedImage() : capturedText(QStringLiteral("upload me ") + QUuid::createUuid().toString());
    QSignalSpy completed(&Notifications::shared(), &Notifications::uploadCompleted);
    QSignalSpy failed(&Notifications::shared(), &Notifications::uploadFailed);
    // Set at the moment uploadFailed fires, which proves the draft is already saved before the
    // failure is announced.
    bool draftSavedBeforeFailure = false;
    const auto connection = connect(&Notifications::shared(), &Notifications::uploadFailed, this,
                                    [&](const QString &localId) { draftSavedBeforeFailure = draftWithId(localId).has_value(); });
    TestSupport::LogCapture log;

    CaptureUpload::start(TestSupport::uploadServices(), entry, image ? freshPng() : QByteArray());
    // Each upload ends in exactly one of the two signals.
    QTRY_COMPARE(completed.size() + failed.size(), 1);
    disconnect(connection);

    if (expected == QLatin1String("failed")) {
        // A failure keeps the capture as a draft flagged uploadFailed, with its type, content and
        // timestamp unchanged.
        QCOMPARE(failed.first().at(0).toString(), entry.id);
        QVERIFY(draftSavedBeforeFailure);
        const auto draft = draftWithId(entry.id);
        QVERIFY(draft);
        QVERIFY(draft->uploadFailed);
        QCOMPARE(draft->contentType, entry.contentType);
        QCOMPARE(draft->content, entry.content);
        QCOMPARE(draft->createdAt, entry.createdAt);
    } else {
        // The second signal argument is the server's entry: present for a stored item, empty for a
        // duplicate. In both cases no draft is left behind.
        QCOMPARE(completed.first().at(0).toString(), entry.id);
        const auto serverEntry = completed.first().at(1).value<std::optional<ClipboardEntry>>();
        QCOMPARE(serverEntry.has_value(), expected == QLatin1String("stored"));
        if (serverEntry) {
            // The server assigns its own id, distinct from the local one.
            QVERIFY(serverEntry->id != entry.id);
            QCOMPARE(serverEntry->contentType, entry.contentType);
            if (!image)
                QCOMPARE(serverEntry->content, entry.content);
        }
        QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
    }

    // Image uploads log their outcome; text uploads stay quiet.
    if (!image) {
        QVERIFY(log.lines().isEmpty());
    } else if (expected == QLatin1String("stored")) {
        QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [ClipboardWatcher] Upload completed: ") + entry.id});
    } else if (expected == QLatin1String("duplicate")) {
        QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [ClipboardWatcher] Upload conflict (duplicate): ") + entry.id});
    } else {
        // Failure lines end with a varying reason, so only the prefix is compared.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("⚡️ [ClipboardWatcher] Upload failed: ")),
                 qPrintable(log.lines().first()));
    }
}

void CaptureUploadTest::sendsTheCaptureAsCapturedWithTheDeviceId()
{
    // The multipart body is checked field by field; each value is framed by the blank line after
    // its headers and a trailing CRLF.
    const ClipboardEntry entry = capturedText(QStringLiteral("https://example.com/sent"), QStringLiteral("url"));
    QSignalSpy completed(&Notifications::shared(), &Notifications::uploadCompleted);
    CaptureUpload::start(TestSupport::uploadServices(), entry, {});
    QTRY_COMPARE(completed.size(), 1);

    const QByteArray body = m_service.itemRoutes().lastRequest().body;
    const QString deviceId = TestSupport::services().auth().getDeviceId();
    QVERIFY(!deviceId.isEmpty());
    QVERIFY(body.contains("\r\n\r\nurl\r\n"));
    QVERIFY(body.contains("\r\n\r\nhttps://example.com/sent\r\n"));
    QVERIFY(body.contains(QByteArray("\r\n\r\n" + deviceId.toUtf8() + "\r\n")));
    QVERIFY(body.contains("\r\n\r\n2025-03-04T05:06:07.089Z\r\n"));

    // the same text again is refused as a duplicate by the service: a success without an entry
    const ClipboardEntry again = capturedText(QStringLiteral("https://example.com/sent"), QStringLiteral("url"));
    // The same URL text was stored by the first call, so this upload gets the duplicate outcome.
    CaptureUpload::start(TestSupport::uploadServices(), again, {});
    QTRY_COMPARE(completed.size(), 2);
    QCOMPARE(completed.at(1).at(0).toString(), again.id);
    QVERIFY(!completed.at(1).at(1).value<std::optional<ClipboardEntry>>());
}

void CaptureUploadTest::watcherUploadsWhatItCaptures()
{
    TestSupport::FakePasteboard &pasteboard = TestSupport::fakePasteboard();
    pasteboard.reset();
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    // An empty starter removes any test hook, so the watcher uploads through CaptureUpload itself.
    watcher.setUploadStarter({}); // the real uploads
    watcher.start();
    QSignalSpy changed(&Notifications::shared(), &Notifications::clipboardChanged);
    QSignalSpy completed(&Notifications::shared(), &Notifications::uploadCompleted);

    pasteboard.copyText(QStringLiteral("  captured and uploaded  "));
    watcher.checkClipboard();
    QCOMPARE(changed.size(), 1);
    QTRY_COMPARE(completed.size(), 1);
    const auto local = changed.first().at(0).value<ClipboardEntry>();
    QCOMPARE(completed.first().at(0).toString(), local.id);
    const auto stored = completed.first().at(1).value<std::optional<ClipboardEntry>>();
    QVERIFY(stored);
    // The server receives the trimmed text, not the raw clipboard text.
    QCOMPARE(stored->content, std::optional<QString>(QStringLiteral("captured and uploaded")));

    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    pasteboard.copyImage(image);
    watcher.checkClipboard();
    QTRY_COMPARE(completed.size(), 2);
    const auto imageEntry = changed.at(1).at(0).value<ClipboardEntry>();
    // The completion is matched to the local id the watcher announced in clipboardChanged.
    QCOMPARE(completed.at(1).at(0).toString(), imageEntry.id);
    QCOMPARE(completed.at(1).at(1).value<std::optional<ClipboardEntry>>()->contentType, QStringLiteral("image"));
    // Stopped so the shared watcher stays idle for later tests.
    watcher.stop();
}

void CaptureUploadTest::uploadCutOffIsNeverSentAgain_data()
{
    QTest::addColumn<bool>("image");
    QTest::newRow("text") << false;
    QTest::newRow("image") << true;
}

// The service takes the request and resets the connection without an answer: the upload
// fails into a draft and is not sent a second time, which could store it twice.
void CaptureUploadTest::uploadCutOffIsNeverSentAgain()
{
    QFETCH(bool, image);
    // A share of 1.0 applies the fault to this test's upload; it is cleared again before the
    // requests are counted.
    m_service.itemRoutes().setUploadFaults({.droppedShare = 1.0});
    const ClipboardEntry entry = image ? capturedImage() : capturedText(QStringLiteral("cut off ") + QUuid::createUuid().toString());
    QSignalSpy failed(&Notifications::shared(), &Notifications::uploadFailed);
    CaptureUpload::start(TestSupport::uploadServices(), entry, image ? freshPng() : QByteArray());
    // Given eight seconds because the failure only comes once the dropped connection is noticed.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 8000);
    QTest::qWait(200); // a second request would arrive within this
    m_service.itemRoutes().setUploadFaults({});
    int posts = 0;
    // Counts only upload POSTs; exactly one proves the upload was not retried.
    for (const auto &request : m_service.itemRoutes().requests())
        posts += request.method == "POST" && request.path == QLatin1String("/clipboard/items") ? 1 : 0;
    QCOMPARE(posts, 1);
    QVERIFY(draftWithId(entry.id));
}

// Until the service answers, the capture is kept on disk; the answer lets it go.
void CaptureUploadTest::captureIsOnDiskWhileItsUploadRuns()
{
    DraftManager &drafts = TestSupport::services().drafts();
    const QString held = drafts.heldCapturesFolder();
    // Keeps upload requests unanswered until the hold is released.
    m_service.itemRoutes().setHoldUploads(true);
    const ClipboardEntry entry = capturedText(QStringLiteral("held ") + QUuid::createUuid().toString());
    QSignalSpy failed(&Notifications::shared(), &Notifications::uploadFailed);
    QSignalSpy completed(&Notifications::shared(), &Notifications::uploadCompleted);
    CaptureUpload::start(TestSupport::uploadServices(), entry, {});
    // Waits until the request reaches the service, so the upload is known to be under way.
    QTRY_COMPARE(m_service.itemRoutes().heldUploads(), 1);
    // While the upload waits, the capture sits in the held-captures folder as <id>.json.
    QVERIFY(QFile::exists(held + QLatin1Char('/') + entry.id + QLatin1String(".json")));
    QVERIFY(!draftWithId(entry.id)); // not a draft while it is under way

    // Another start finds it and keeps it as a draft; this run's own answer settles it too.
    DraftManager nextStart;
    nextStart.recoverHeldCaptures();
    const QList<ClipboardEntry> recovered = nextStart.loadDrafts();
    QCOMPARE(recovered.size(), 1);
    QCOMPARE(recovered.first().id, entry.id);
    QCOMPARE(recovered.first().content, entry.content);
    QVERIFY(recovered.first().uploadFailed);
    QVERIFY(!QFile::exists(held + QLatin1Char('/') + entry.id + QLatin1String(".json")));

    m_service.itemRoutes().setHoldUploads(false); // closes the connection unanswered
    // The original upload still reports exactly one outcome after its connection closes.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size() + completed.size(), 1, 8000);
    // Whichever side handled the capture first, nothing is left in the held folder.
    QVERIFY(QDir(held).isEmpty());
}

// Runs the suite with the fake clipboard installed in the shared test services.
ZELMIO_TEST_MAIN_WITH(CaptureUploadTest, TestSupport::fakeParts({.clipboard = true}))
#include "tst_captureupload.moc"
