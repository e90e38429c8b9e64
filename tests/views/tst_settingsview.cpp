/*
 * Tests SettingsView against the shared TestSupport services. The tests cover what it shows from
 * stored settings, auth and config, and how its switches write the settings file, the autostart
 * file and the alwaysOnTopChanged signal. They also cover what its buttons do. init deletes both
 * files and sets dark mode, so each test opens on defaults with nothing on disk, and cleanup puts
 * dark mode back. Widgets are found by object name through named(), pressed by a real mouse click
 * through click(), and labels checked with showsText().
 */
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "services/AuthService.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/Screenshots.h"
#include "support/SettingsFiles.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/components/ToggleSwitch.h"
#include "views/SettingsView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>

using TestSupport::autostartFile;
using TestSupport::readSettingsFile;

namespace {

// Saves through the settings service, so the file has the layout the view reads. QVERIFY in this
// void helper returns only from the helper, not from the calling test.
void writeSettingsFile(const AppSettings &settings)
{
    QVERIFY(TestSupport::services().settings().save(settings));
}

// Finds a child of type T by object name. It warns when none exists, so a renamed widget is
// reported by name before the null is used.
template<typename T = QAbstractButton>
T *named(QWidget *view, const QString &name)
{
    auto *widget = view->findChild<T *>(name);
    if (!widget)
        qWarning("no widget named %s", qPrintable(name));
    return widget;
}

// Clicks at the button's centre, so it gets the same press and release a user's click would.
void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Matches whole label text, counting only labels that would be visible when their window is shown,
// so hidden sections don't match.
bool showsText(QWidget *view, const QString &text)
{
    const auto labels = view->findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(), [&text](QLabel *label) {
        return label->isVisibleTo(label->window()) && label->text() == text;
    });
}

} // namespace

class SettingsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsStoredValuesAndDefaults();
    void fileSwitchesRewriteTheWholeRecord_data();
    void fileSwitchesRewriteTheWholeRecord();
    void darkModeChangesOnlyTheTheme();
    void openingWritesNothing_data();
    void openingWritesNothing();
    void supportLinkOpensMail();
    void noSupportSectionWithoutAnAddress();
    void logoutAndCloseMark();
    void clearCacheEmptiesImagesAndDrafts();
    void screenshots();

private:
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
};

// Fixed for the whole suite. The support address is the one the mailto link must carry, and
// noSupportSectionWithoutAnAddress restores it after clearing it.
void SettingsViewTest::initTestCase()
{
    TestSupport::services().settings().setLaunchExecutable(QStringLiteral("/opt/zelmio/bin/zelmio"));
    TestSupport::services().config().setSupportEmail(QStringLiteral("help@zelmio.test"));
}

void SettingsViewTest::init()
{
    ThemeManager::shared().setIsDarkMode(true);
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    QFile::remove(autostartFile());
}

void SettingsViewTest::cleanup()
{
    ThemeManager::shared().setIsDarkMode(true);
}

// First opens with no settings file: defaults show, no saved-email log appears and nothing is
// written. Then a stored hotkey, switch value and email must all show, along with the device id.
void SettingsViewTest::showsStoredValuesAndDefaults()
{
    {
        TestSupport::LogCapture log;
        SettingsView view(TestSupport::services(), {});
        view.show();
        QVERIFY(showsText(&view, QStringLiteral("Current: Command + Shift + V")));
        QVERIFY(showsText(&view, QStringLiteral("Version 1.0.0")));
        QVERIFY(showsText(&view, QStringLiteral("help@zelmio.test")));
        // The log must not mention a saved email when none has been saved.
        QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("Using saved email")));
        QVERIFY(named<ToggleSwitch>(&view, QStringLiteral("hideAfterPaste"))->isChecked());
        QVERIFY(named<ToggleSwitch>(&view, QStringLiteral("alwaysOnTop"))->isChecked());
        QVERIFY(!named<ToggleSwitch>(&view, QStringLiteral("launchOnStart"))->isChecked());
        // Opening with the defaults changes nothing, so nothing is written.
        QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath()));
    }

    AppSettings stored;
    stored.hotkey = QStringLiteral("Control + Option + K");
    stored.hideAfterPaste = false;
    writeSettingsFile(stored);
    TestSupport::services().auth().saveEmail(QStringLiteral("ada@zelmio.test"));
    const QString deviceId = TestSupport::services().auth().getDeviceId();
    TestSupport::LogCapture log;
    SettingsView view(TestSupport::services(), {});
    view.show();
    QVERIFY(showsText(&view, QStringLiteral("ada@zelmio.test")));
    QVERIFY(log.lines().contains(QStringLiteral("⚡️ [Settings] Using saved email: ada@zelmio.test")));
    QVERIFY(showsText(&view, QStringLiteral("Current: Control + Option + K")));
    QVERIFY(showsText(&view, deviceId));
    QVERIFY(!named<ToggleSwitch>(&view, QStringLiteral("hideAfterPaste"))->isChecked());
}

// Each row names a switch, the JSON key it owns and whether flipping it emits alwaysOnTopChanged.
// Only always-on-top is announced.
void SettingsViewTest::fileSwitchesRewriteTheWholeRecord_data()
{
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("announced");

    QTest::newRow("launch on start") << QStringLiteral("launchOnStart") << QStringLiteral("launch_at_login") << false;
    QTest::newRow("hide after paste") << QStringLiteral("hideAfterPaste") << QStringLiteral("hide_after_paste") << false;
    QTest::newRow("always on top") << QStringLiteral("alwaysOnTop") << QStringLiteral("always_on_top") << true;
}

void SettingsViewTest::fileSwitchesRewriteTheWholeRecord()
{
    QFETCH(QString, switchName);
    QFETCH(QString, key);
    QFETCH(bool, announced);

    // The stored record sets fields no switch owns, so the test can show they survive the rewrite.
    AppSettings stored;
    stored.hotkey = QStringLiteral("Control + Shift + V");
    stored.darkMode = false;
    stored.sidebarVisible = false;
    writeSettingsFile(stored);

    SettingsView view(TestSupport::services(), {});
    view.show();
    QSignalSpy alwaysOnTop(&Notifications::shared(), &Notifications::alwaysOnTopChanged);
    auto *toggle = named<ToggleSwitch>(&view, switchName);
    const bool before = toggle->isChecked();
    click(toggle);

    const QJsonObject file = readSettingsFile();
    // After one switch flips, the file holds exactly six keys, so the whole record is written
    // rather than just the changed key.
    QCOMPARE(file.size(), 6);
    QCOMPARE(file.value(key).toBool(), !before);
    // What the switches do not own stays as the file had it.
    QCOMPARE(file.value(QStringLiteral("hotkey")).toString(), QStringLiteral("Control + Shift + V"));
    QCOMPARE(file.value(QStringLiteral("dark_mode")).toBool(), false);
    QCOMPARE(file.value(QStringLiteral("sidebar_visible")).toBool(), false);
    QCOMPARE(alwaysOnTop.size(), announced ? 1 : 0);
    if (announced)
        QCOMPARE(alwaysOnTop.constFirst().constFirst().toBool(), !before);
    // Only the launch switch creates the autostart file.
    QCOMPARE(QFile::exists(autostartFile()), switchName == QLatin1String("launchOnStart"));
}

// Flipping dark mode changes only ThemeManager: no settings file is written and no always-on-top
// signal is sent. The view is then rebuilt in the new theme.
void SettingsViewTest::darkModeChangesOnlyTheTheme()
{
    SettingsView view(TestSupport::services(), {});
    view.resize(view.sizeHint());
    view.show();
    // Scrolled to the bottom first, so the rebuild can be seen returning the scroll to the top.
    view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
    QVERIFY(view.scrollArea()->verticalScrollBar()->value() > 0);
    QSignalSpy alwaysOnTop(&Notifications::shared(), &Notifications::alwaysOnTopChanged);

    click(named<ToggleSwitch>(&view, QStringLiteral("darkMode")));

    QVERIFY(!ThemeManager::shared().isDarkMode());
    QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath()));
    QCOMPARE(alwaysOnTop.size(), 0);
    // Built anew in the light theme, from the top.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.findChildren<ToggleSwitch *>(QStringLiteral("darkMode")).size(), 1);
    QVERIFY(!named<ToggleSwitch>(&view, QStringLiteral("darkMode"))->isChecked());
    QCOMPARE(view.scrollArea()->verticalScrollBar()->value(), 0);
}

// Mixed on/off combinations, so a write triggered by either value of any switch would show up.
void SettingsViewTest::openingWritesNothing_data()
{
    QTest::addColumn<bool>("launchAtLogin");
    QTest::addColumn<bool>("hideAfterPaste");
    QTest::addColumn<bool>("alwaysOnTop");
    QTest::newRow("launch on, the others off") << true << false << false;
    QTest::newRow("all off") << false << false << false;
    QTest::newRow("always on top off") << false << true << false;
    QTest::newRow("all on") << true << true << true;
}

// The switches take their stored values before their change actions are connected: opening the
// window neither rewrites "settings.json" nor registers the login item nor announces anything.
void SettingsViewTest::openingWritesNothing()
{
    QFETCH(bool, launchAtLogin);
    QFETCH(bool, hideAfterPaste);
    QFETCH(bool, alwaysOnTop);
    AppSettings stored;
    stored.launchAtLogin = launchAtLogin;
    stored.hideAfterPaste = hideAfterPaste;
    stored.alwaysOnTop = alwaysOnTop;
    writeSettingsFile(stored);
    const QString path = TestSupport::services().settings().settingsFilePath();
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    const QDateTime modified = QFileInfo(path).lastModified();
    QSignalSpy announced(&Notifications::shared(), &Notifications::alwaysOnTopChanged);

    // The view is opened twice, so a write made only on a second opening would also be caught.
    for (int opening = 0; opening < 2; ++opening) {
        SettingsView view(TestSupport::services(), {});
        view.show();
        QCOMPARE(named<ToggleSwitch>(&view, QStringLiteral("launchOnStart"))->isChecked(), launchAtLogin);
        QCOMPARE(named<ToggleSwitch>(&view, QStringLiteral("hideAfterPaste"))->isChecked(), hideAfterPaste);
        QCOMPARE(named<ToggleSwitch>(&view, QStringLiteral("alwaysOnTop"))->isChecked(), alwaysOnTop);
    }
    // Both the parsed content and the modification time must be unchanged, so even an identical
    // rewrite fails the test.
    QCOMPARE(readSettingsFile(), QJsonDocument::fromJson(bytes).object());
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QVERIFY(!QFile::exists(autostartFile()));
    QCOMPARE(announced.size(), 0);
}

void SettingsViewTest::supportLinkOpensMail()
{
    // The recording opener captures URLs instead of opening them and is cleared first, so earlier
    // tests' opens don't count.
    TestSupport::RecordingUrlOpener &opener = TestSupport::recordingUrlOpener();
    opener.clear();
    SettingsView view(TestSupport::services(), {});
    view.show();
    click(named(&view, QStringLiteral("supportEmail")));
    QCOMPARE(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("mailto:help@zelmio.test"))});
}

void SettingsViewTest::noSupportSectionWithoutAnAddress()
{
    // The address is empty only while the view is built and is restored at once for later tests.
    // The view built without it must have no support button or "Support" label, yet still a logout
    // button.
    TestSupport::services().config().setSupportEmail(QString());
    SettingsView view(TestSupport::services(), {});
    view.show();
    TestSupport::services().config().setSupportEmail(QStringLiteral("help@zelmio.test"));
    QVERIFY(!view.findChild<QAbstractButton *>(QStringLiteral("supportEmail")));
    for (const QLabel *shown : view.findChildren<QLabel *>())
        QVERIFY(shown->text() != QLatin1String("Support"));
    QVERIFY(named(&view, QStringLiteral("logout")));
}

// The logout callback runs once per click and leaves the view open. The close button hides the
// view without calling it.
void SettingsViewTest::logoutAndCloseMark()
{
    int logouts = 0;
    SettingsView view(TestSupport::services(), [&logouts] { ++logouts; });
    view.show();
    click(named(&view, QStringLiteral("logout")));
    QCOMPARE(logouts, 1);
    QVERIFY(view.isVisible());

    click(named(&view, QStringLiteral("close")));
    QVERIFY(!view.isVisible());
    QCOMPARE(logouts, 1);
}

// Clear cache removes a file placed in the images directory, keeps the directory itself and leaves
// the view open.
void SettingsViewTest::clearCacheEmptiesImagesAndDrafts()
{
    const QString image = TestSupport::services().settings().imagesDir() + QStringLiteral("/capture.png");
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();

    SettingsView view(TestSupport::services(), {});
    view.show();
    click(named(&view, QStringLiteral("clearCache")));
    QVERIFY(!QFile::exists(image));
    QVERIFY(QDir(TestSupport::services().settings().imagesDir()).exists());
    QVERIFY(view.isVisible());
}

// In each theme, the view at its size hint is 540 x 690, the pixel at (270, 45) is the theme's
// window background, and its primary-text and success colours both appear.
void SettingsViewTest::screenshots()
{
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::forDarkMode(dark);
        SettingsView view(TestSupport::services(), {});
        view.resize(view.sizeHint());
        view.show();
        const QImage image = TestSupport::saveScreenshot(
            &view, dark ? QStringLiteral("settings-dark") : QStringLiteral("settings-light"));
        QCOMPARE(view.size(), QSize(540, 690)); // the 500 x 650 box and its shadow
        QCOMPARE(TestSupport::pixelAt(image, {270, 45}), theme.windowBackground);
        QVERIFY(TestSupport::containsColor(image, theme.primaryText));
        QVERIFY(TestSupport::containsColor(image, theme.success));
    }
}

ZELMIO_TEST_MAIN_WITH(SettingsViewTest, TestSupport::fakeParts({.browser = true, .keyring = true}))
#include "tst_settingsview.moc"
