/*
 * Qt Test cases for the update prompt and its window, run against a local DevService that
 * publishes packages and signatures. initTestCase starts the service and points the shared config
 * at the service's public key, so UpdateService accepts only packages that key signed. Helpers
 * find buttons and visible labels by their text and build a VersionCheckResponse. Tests check
 * which controls show, when a close is refused, the error texts, and that only a verified package
 * on disk reaches the recording URL opener. cleanup removes the published package, the download
 * folder and the opener's record after each test.
 */
#include "core/AppConfig.h"
#include "DevService.h"
#include "services/UpdateError.h"
#include "services/UpdateService.h"
#include "support/RecordingUrlOpener.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/ThemeManager.h"
#include "views/UpdatePromptView.h"
#include "views/UpdateWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The package name; packageUrl and the downloaded file path are both built from it.
const QString kName = QStringLiteral("Zelmio-2.1.0.pkg");

// Returns the first push button whose text matches exactly, or nullptr when there is none.
QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

bool shows(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo(root) judges visibility relative to root, so prompts that were never shown
        // can still be checked.
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text && candidate->isVisibleTo(root))
            return true;
    }
    return false;
}

// Every reply offers an update. The mandatory flag, the download address and the notes are what
// the tests vary.
VersionCheckResponse reply(bool mandatory, std::optional<QString> url, QString notes = QStringLiteral("Faster search"))
{
    VersionCheckResponse response;
    response.updateAvailable = true;
    response.latestVersion = QStringLiteral("2.1.0");
    response.isMandatory = mandatory;
    response.releaseNotes = notes;
    response.downloadUrl = url;
    return response;
}

// A failure whose text is empty.
struct SilentError final : std::exception
{
    const char *what() const noexcept override { return ""; }
};

// Finishes at once with the given path; nothing is written to disk.
QCoro::Task<QString> arrivesAt(QString path)
{
    co_return path;
}

QCoro::Task<QString> failsSilently()
{
    throw SilentError();
    // This unreachable co_return makes the function a coroutine, so the throw is carried by the
    // task instead of escaping the call that creates it.
    co_return QString();
}

} // namespace

class UpdatePromptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void waysToDecline_data();
    void waysToDecline();
    void absentVersionShowsTheDefault();
    void releaseNotesBox();
    void percentDropsTheFraction_data();
    void percentDropsTheFraction();
    void withoutAddressNothingDownloads();
    void verifiedPackageIsOpened();
    void refusedPackageIsNeverOpened();
    void onlyAPackageOnDiskIsASuccess_data();
    void onlyAPackageOnDiskIsASuccess();
    void laterClosesTheWindow();
    void screenshots_data();
    void screenshots();

private:
    // The address where DevService serves kName.
    QString packageUrl() const { return m_service.apiBaseUrl() + QLatin1String("/downloads/") + kName; }

    DevService m_service;
    QTemporaryDir m_keys;
    UpdateService m_updates{TestSupport::services().http(), TestSupport::services().auth(),
                            TestSupport::services().config(), TestSupport::services().packageVerifier()};
    // Records the URLs it is asked to open, so tests can check what would have been launched.
    TestSupport::RecordingUrlOpener m_opener;
};

void UpdatePromptTest::initTestCase()
{
    // A start() result of 0 counts as failure.
    QVERIFY(m_service.start() != 0);
    QVERIFY(m_keys.isValid());
    QVERIFY(m_service.updates().signingKey().writePublicKey(m_keys.filePath(QStringLiteral("publisher.pem"))));
    // Packages signed by the service key now pass verification; refusedPackageIsNeverOpened relies
    // on any other key failing.
    TestSupport::services().config().setUpdatePublicKeyFiles({m_keys.filePath(QStringLiteral("publisher.pem"))});
}

void UpdatePromptTest::cleanup()
{
    m_service.updates().removePackage(kName);
    // Removing the whole download location makes every test start without a downloaded package.
    QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).removeRecursively();
    m_opener.clear();
}

void UpdatePromptTest::waysToDecline_data()
{
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("closeMark");
    QTest::addColumn<bool>("later");
    QTest::newRow("optional") << false << true << true << true;
    QTest::newRow("mandatory") << true << true << false << false;
    // A mandatory update with no address still offers Later, because there is nothing to download.
    QTest::newRow("mandatory without an address") << true << false << false << true;
}

void UpdatePromptTest::waysToDecline()
{
    QFETCH(bool, mandatory);
    QFETCH(bool, address);
    QFETCH(bool, closeMark);
    QFETCH(bool, later);
    const VersionCheckResponse response = reply(mandatory, address ? std::optional(packageUrl()) : std::nullopt);
    QPointer<UpdateWindow> window = UpdateWindow::present(response, TestSupport::services());
    UpdatePromptView *prompt = window->prompt();
    QCOMPARE(shows(prompt, QStringLiteral("✕")), closeMark);
    QCOMPARE(shows(prompt, QStringLiteral("Later")), later);
    QVERIFY(shows(prompt, QStringLiteral("Update Now")));
    QCOMPARE(shows(prompt, QStringLiteral("This is a mandatory update. You must update to continue using the app.")),
             mandatory);
    // With no header row above it, a mandatory update gives the rocket 40 px of space instead.
    const QList<QLabel *> labels = prompt->findChildren<QLabel *>();
    const auto rocket = std::find_if(labels.cbegin(), labels.cend(),
                                     [](const QLabel *label) { return label->text() == QStringLiteral("🚀"); });
    QVERIFY(rocket != labels.cend());
    const QScrollArea *body = prompt->findChild<QScrollArea *>();
    QVERIFY(body && body->widget());
    // QTRY waits for the layout to settle. A mandatory prompt puts the rocket 40 px down in the
    // scroll body; an optional one puts it at the top.
    QTRY_COMPARE((*rocket)->mapTo(body->widget(), QPoint(0, 0)).y(), mandatory ? 40 : 0);

    // The window manager's close (Alt+F4, a taskbar menu) is refused only where nothing declines.
    const bool closable = later;
    QCOMPARE(window->close(), closable);
    // A window that accepts close may already be deleted or merely hidden, so either state counts.
    QCOMPARE(window.isNull() || !window->isVisible(), closable);
    QCOMPARE(UpdatePromptView::forbidsClosing(response), !closable);
    // A window still alive after a refused close, or one waiting for deferred deletion, is deleted
    // here so it does not outlive the row.
    if (window) {
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }
}

void UpdatePromptTest::absentVersionShowsTheDefault()
{
    VersionCheckResponse response = reply(false, packageUrl());
    // With no latest version in the reply, the prompt still shows its Latest: row, and 1.0.0
    // appears on screen.
    response.latestVersion.reset();
    UpdatePromptView prompt(response, {}, {}, m_updates, m_opener);
    QVERIFY(shows(&prompt, QStringLiteral("Latest:")));
    QVERIFY(shows(&prompt, QStringLiteral("1.0.0")));
    QVERIFY(shows(&prompt, QStringLiteral("Current:")));
}

void UpdatePromptTest::releaseNotesBox()
{
    UpdatePromptView empty(reply(false, packageUrl(), QString()), {}, {}, m_updates, m_opener);
    // Empty notes add no notes box, so the body's scroll area is the only one.
    QVERIFY(empty.findChildren<QScrollArea *>().size() == 1); // only the body scrolls

    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("- change number %1").arg(i);
    UpdatePromptView longNotes(reply(false, packageUrl(), lines.join(u'\n')), {}, {}, m_updates, m_opener);
    const QList<QScrollArea *> areas = longNotes.findChildren<QScrollArea *>();
    QCOMPARE(areas.size(), 2);
    for (QScrollArea *area : areas) {
        // Only the scroll area that holds a label (the notes box) is limited to 100 px high.
        if (area->widget() && qobject_cast<QLabel *>(area->widget()))
            QCOMPARE(area->height(), 100);
    }
}

void UpdatePromptTest::percentDropsTheFraction_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << 0.0 << "0%";
    QTest::newRow("0.426") << 0.426 << "42%";
    // The fraction is cut off, not rounded: 0.999 gives 99.9, which is shown as 99%.
    QTest::newRow("0.999") << 0.999 << "99%";
    QTest::newRow("1.0") << 1.0 << "100%";
}

void UpdatePromptTest::percentDropsTheFraction()
{
    QFETCH(double, fraction);
    QFETCH(QString, shown);
    QCOMPARE(UpdatePromptView::percentText(fraction), shown);
}

void UpdatePromptTest::withoutAddressNothingDownloads()
{
    const qsizetype requests = m_service.updates().downloadRequests().size();
    UpdatePromptView prompt(reply(true, std::nullopt), {}, {}, m_updates, m_opener);
    QTest::mouseClick(button(&prompt, QStringLiteral("Update Now")), Qt::LeftButton);
    QCOMPARE(prompt.errorMessage(), QStringLiteral("Download URL not available"));
    QVERIFY(!prompt.isDownloading());
    QVERIFY(shows(&prompt, QStringLiteral("Download URL not available")));
    QVERIFY(shows(&prompt, QStringLiteral("Update Now")));
    // No request reached the service, and the error appears without any download starting.
    QCOMPARE(m_service.updates().downloadRequests().size(), requests);
}

void UpdatePromptTest::verifiedPackageIsOpened()
{
    // A package of 200004 bytes is published, signed by the service.
    m_service.updates().publishPackage(kName, QByteArray("xar!") + QByteArray(200000, 'p'));
    int updates = 0;
    // The second argument is called once a verified package has been opened; the test counts these
    // calls.
    UpdatePromptView prompt(reply(false, packageUrl()), [&updates] { ++updates; }, {}, m_updates, m_opener);
    QTest::mouseClick(button(&prompt, QStringLiteral("Update Now")), Qt::LeftButton);
    QVERIFY(prompt.isDownloading());
    QVERIFY(shows(&prompt, QStringLiteral("Downloading...")));
    QVERIFY(!shows(&prompt, QStringLiteral("Update Now"))); // no second download from here
    QTRY_COMPARE(updates, 1);
    QVERIFY(!prompt.isDownloading());
    QVERIFY(prompt.errorMessage().isEmpty());
    const QString downloaded =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(kName);
    // Exactly one URL is opened: the local file in the download location.
    QCOMPARE(m_opener.opened(), QList<QUrl>{QUrl::fromLocalFile(downloaded)});
    QTRY_COMPARE(prompt.downloadProgress(), 1.0);
    QVERIFY(shows(&prompt, QStringLiteral("Update Now"))); // the prompt stays, idle
}

void UpdatePromptTest::refusedPackageIsNeverOpened()
{
    const QByteArray package = QByteArray("xar!") + QByteArray(1000, 'p');
    m_service.updates().publishPackage(kName, package);
    DevSigningKey stranger;
    // The signature comes from a key the config does not list, so verification fails.
    m_service.updates().setSignature(kName, stranger.signPackage(kName, package));
    int updates = 0;
    UpdatePromptView prompt(reply(false, packageUrl()), [&updates] { ++updates; }, {}, m_updates, m_opener);
    prompt.startDownload();
    QTRY_VERIFY(!prompt.isDownloading());
    QCOMPARE(prompt.errorMessage(), QStringLiteral("Download failed: The downloaded update could not be verified."));
    QVERIFY(m_opener.opened().isEmpty());
    QCOMPARE(updates, 0);
    QVERIFY(shows(&prompt, QStringLiteral("Update Now"))); // the user can try again
    QVERIFY(shows(&prompt, prompt.errorMessage()));
    // The error stays until the next "Update Now" clears it.
    m_service.updates().publishPackage(kName, package);
    prompt.startDownload();
    // startDownload clears the old error at once, before the download finishes.
    QVERIFY(prompt.errorMessage().isEmpty());
    QTRY_COMPARE(updates, 1);
}

void UpdatePromptTest::onlyAPackageOnDiskIsASuccess_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    const QString unverified = QStringLiteral("The downloaded update could not be verified.");
    QTest::newRow("an error with an empty text") << 0 << QStringLiteral("Something went wrong. Try again.");
    // An empty path and a path to a missing file both count as unverified; only a thrown error
    // with an empty message gets the generic text.
    QTest::newRow("no path") << 1 << unverified;
    QTest::newRow("a path to nothing") << 2 << unverified;
}

void UpdatePromptTest::onlyAPackageOnDiskIsASuccess()
{
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    int updates = 0;
    UpdatePromptView prompt(reply(false, packageUrl()), [&updates] { ++updates; }, {}, m_updates, m_opener);
    const QString nowhere = m_keys.filePath(QStringLiteral("never-written.pkg"));
    // The downloader receives the URL and a progress callback and returns a task with the saved
    // path. Outcome 0 throws, 1 returns an empty path, and 2 returns a file that was never
    // written.
    prompt.setDownloader([outcome, nowhere](QString, std::function<void(double)>) {
        return outcome == 0 ? failsSilently() : arrivesAt(outcome == 1 ? QString() : nowhere);
    });
    prompt.startDownload();
    QTRY_VERIFY(!prompt.isDownloading());
    const QString expected = QStringLiteral("Download failed: ") + reason;
    QCOMPARE(prompt.errorMessage(), expected);
    QVERIFY(shows(&prompt, expected));
    QVERIFY(m_opener.opened().isEmpty());
    QCOMPARE(updates, 0);
    QVERIFY(shows(&prompt, QStringLiteral("Update Now")));
}

void UpdatePromptTest::laterClosesTheWindow()
{
    QPointer<UpdateWindow> window = UpdateWindow::present(reply(false, packageUrl()), TestSupport::services());
    QVERIFY(window->isVisible());
    // The update window stays on top of other windows.
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTest::mouseClick(button(window->prompt(), QStringLiteral("Later")), Qt::LeftButton);
    // Later closes the window, and it is also deleted, so the QPointer becomes null.
    QTRY_VERIFY(window.isNull()); // closed and deleted

    window = UpdateWindow::present(reply(false, packageUrl()), TestSupport::services());
    QTest::mouseClick(button(window->prompt(), QStringLiteral("✕")), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
}

void UpdatePromptTest::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("state"); // "idle", "downloading", "error"
    for (const bool dark : {true, false}) {
        const char *theme = dark ? "dark" : "light";
        QTest::addRow("optional %s", theme) << dark << false << "idle";
        QTest::addRow("mandatory %s", theme) << dark << true << "idle";
        QTest::addRow("downloading %s", theme) << dark << false << "downloading";
        // Error rows use a mandatory reply without an address, so startDownload fails right away
        // with the missing-address error.
        QTest::addRow("error %s", theme) << dark << true << "error";
    }
}

void UpdatePromptTest::screenshots()
{
    QFETCH(bool, dark);
    QFETCH(bool, mandatory);
    QFETCH(QString, state);
    ThemeManager::shared().setIsDarkMode(dark);
    VersionCheckResponse response =
        reply(mandatory, state == QLatin1String("error") ? std::nullopt : std::optional(packageUrl()),
              QStringLiteral("• Search finds items by category\n• The image viewer saves JPEG\n• Fixes"));
    UpdatePromptView prompt(response, {}, {}, m_updates, m_opener);
    if (state == QLatin1String("downloading")) {
        // The published package lets the downloading row start a real download.
        m_service.updates().publishPackage(kName, QByteArray(1000, 'p'));
        prompt.startDownload();
    } else if (state == QLatin1String("error")) {
        prompt.startDownload();
    }
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QCOMPARE(prompt.size(), QSize(450 + 40, 400 + 40));
    const QString name = QStringLiteral("update_prompt_") + state + (mandatory ? u"_mandatory_" : u"_")
                         + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage shot = TestSupport::saveScreenshot(&prompt, name);
    // The dark value equals Theme::dark().accent, as paletteHalves asserts, so the screenshot must
    // contain it.
    QVERIFY(TestSupport::containsColor(shot, dark ? QColor(0x89, 0xB4, 0xFA) : QColor(0x19, 0x76, 0xD2)));
    if (state == QLatin1String("downloading"))
        QTRY_VERIFY(!prompt.isDownloading()); // let it end before the next row
}

ZELMIO_TEST_MAIN(UpdatePromptTest)
#include "tst_updateprompt.moc"
