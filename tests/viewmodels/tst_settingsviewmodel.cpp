/*
 * Tests SettingsViewModel over the shared settings manager, auth service and config, and the
 * process-wide ThemeManager. Results are read back from the settings file on disk, the autostart
 * file, Notifications signals and a recording URL opener. initTestCase sets the launch executable
 * and support address once. init deletes both files, logs out and turns dark mode on, so each test
 * starts with nothing stored; cleanup turns dark mode back on because ThemeManager::shared
 * outlives every test. The tests check that load only reads, and that a switch writes only when
 * its value changes.
 */
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "services/AuthService.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/SettingsFiles.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/SettingsViewModel.h"
#include "views/components/ThemeManager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

using TestSupport::autostartFile;
using TestSupport::readSettingsFile;

namespace {

// The opener defaults to the shared one; supportMail passes a RecordingUrlOpener so it can read
// the URL that was opened.
std::unique_ptr<SettingsViewModel> makeModel(UrlOpener &opener = TestSupport::services().urlOpener())
{
    return std::make_unique<SettingsViewModel>(TestSupport::services().settings(), TestSupport::services().auth(),
                                               ThemeManager::shared(), TestSupport::services().config(), opener);
}

// Names the four toggles so switches_data can list them as table values, and flip turns each one
// into its setter call.
enum class Switch { AutoStart, HideAfterPaste, AlwaysOnTop, DarkMode };

void flip(SettingsViewModel &model, Switch which, bool on)
{
    switch (which) {
    case Switch::AutoStart:
        return model.setAutoStart(on);
    case Switch::HideAfterPaste:
        return model.setHideAfterPaste(on);
    case Switch::AlwaysOnTop:
        return model.setAlwaysOnTop(on);
    case Switch::DarkMode:
        return model.setDarkMode(on);
    }
}

} // namespace

// Registers Switch so it can be the type of a QTest data column.
Q_DECLARE_METATYPE(Switch)

class SettingsViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loadTakesTheStoredValues();
    void loadWritesNothing();
    void switches_data();
    void switches();
    void hotkeyChoiceIsShownOnly();
    void supportMail();
    void logoutRunsTheHandler();
    void clearCacheEmptiesTheImages();

private:
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
};

void SettingsViewModelTest::initTestCase()
{
    // Set once for the whole run, before any model is built.
    TestSupport::services().settings().setLaunchExecutable(QStringLiteral("/opt/zelmio/bin/zelmio"));
    TestSupport::services().config().setSupportEmail(QStringLiteral("help@zelmio.test"));
}

void SettingsViewModelTest::init()
{
    // Dark mode on is the starting point that every row of switches compares its "dark" column
    // against.
    ThemeManager::shared().setIsDarkMode(true);
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    QFile::remove(autostartFile());
    // Logging out clears any saved email, so loadWritesNothing can expect an empty one.
    TestSupport::services().auth().logout();
}

void SettingsViewModelTest::cleanup()
{
    ThemeManager::shared().setIsDarkMode(true);
}

void SettingsViewModelTest::loadTakesTheStoredValues()
{
    AppSettings stored;
    stored.hotkey = QStringLiteral("Control + Option + K");
    stored.hideAfterPaste = false;
    stored.alwaysOnTop = false;
    stored.launchAtLogin = true;
    // Every value stored here, plus the light theme and the saved email, differs from the defaults
    // init leaves, so each check shows the value really came from storage.
    QVERIFY(TestSupport::services().settings().save(stored));
    ThemeManager::shared().setIsDarkMode(false);
    TestSupport::services().auth().saveEmail(QStringLiteral("ada@zelmio.test"));

    const auto model = makeModel();
    QSignalSpy changed(model.get(), &SettingsViewModel::changed);
    TestSupport::LogCapture log;
    model->load();
    // load emits changed once, after all the values are in place.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model->currentHotkey(), QStringLiteral("Control + Option + K"));
    QVERIFY(!model->hideAfterPaste());
    QVERIFY(!model->alwaysOnTop());
    QVERIFY(model->autoStart());
    QVERIFY(!model->isDarkMode());
    QCOMPARE(model->email(), QStringLiteral("ada@zelmio.test"));
    QCOMPARE(model->deviceId(), TestSupport::services().auth().getDeviceId());
    QVERIFY(model->deviceId().startsWith(QLatin1String("macos-")));
    QCOMPARE(model->version(), QStringLiteral("1.0.0"));
    QVERIFY(log.contains(QStringLiteral("⚡️ [Settings] Using saved email: ada@zelmio.test")));
}

void SettingsViewModelTest::loadWritesNothing()
{
    const auto model = makeModel();
    // The spy is set before load to show that loading the always-on-top value doesn't announce it.
    QSignalSpy announced(&Notifications::shared(), &Notifications::alwaysOnTopChanged);
    model->load();
    // Loading twice still writes neither the settings file nor the autostart file.
    model->load();
    QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath()));
    QVERIFY(!QFile::exists(autostartFile()));
    QCOMPARE(announced.size(), 0);
    QVERIFY(model->email().isEmpty());
}

void SettingsViewModelTest::switches_data()
{
    QTest::addColumn<Switch>("which");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QJsonObject>("fileFields"); // empty: no file written
    QTest::addColumn<bool>("autostart");
    // announced counts alwaysOnTopChanged signals; only a row that really changes always on top
    // expects one.
    QTest::addColumn<int>("announced");
    QTest::addColumn<bool>("dark");

    // Builds the three booleans expected in the file. The defaults after init are launch off, hide
    // after paste on and always on top on, so each row differs from them in just the switch it
    // flips.
    const auto fields = [](bool launch, bool hide, bool top) {
        return QJsonObject{{u"launch_at_login"_s, launch}, {u"hide_after_paste"_s, hide}, {u"always_on_top"_s, top}};
    };
    // Turning launch at login on writes all the settings fields and also creates the autostart
    // file.
    QTest::newRow("launch at login on") << Switch::AutoStart << true << fields(true, true, true) << true << 0 << true;
    QTest::newRow("hide after paste off") << Switch::HideAfterPaste << false << fields(false, false, true) << false
                                          << 0 << true;
    QTest::newRow("always on top off, announced") << Switch::AlwaysOnTop << false << fields(false, true, false)
                                                  << false << 1 << true;
    // The theme switch changes only ThemeManager and leaves the settings file unwritten.
    QTest::newRow("light theme: the settings file untouched") << Switch::DarkMode << false << QJsonObject() << false
                                                              << 0 << false;
    // Always on top is already on by default, so setting it on again writes nothing and announces
    // nothing.
    QTest::newRow("the value already held stores nothing") << Switch::AlwaysOnTop << true << QJsonObject() << false
                                                           << 0 << true;
    QTest::newRow("launch at login already off") << Switch::AutoStart << false << QJsonObject() << false << 0 << true;
}

void SettingsViewModelTest::switches()
{
    QFETCH(Switch, which);
    QFETCH(bool, on);
    QFETCH(QJsonObject, fileFields);
    const auto model = makeModel();
    model->load();
    QSignalSpy announced(&Notifications::shared(), &Notifications::alwaysOnTopChanged);

    flip(*model, which, on);
    const QJsonObject file = readSettingsFile();
    // An empty expected object stands for no file written, so the file read back must be empty
    // too.
    QCOMPARE(file.isEmpty(), fileFields.isEmpty());
    for (auto field = fileFields.begin(); field != fileFields.end(); ++field)
        QCOMPARE(file.value(field.key()), field.value());
    if (!fileFields.isEmpty())
        QCOMPARE(file.value(u"hotkey"_s).toString(), QStringLiteral("Command + Shift + V"));
    QTEST(QFile::exists(autostartFile()), "autostart");
    QTEST(int(announced.size()), "announced");
    if (!announced.isEmpty())
        QCOMPARE(announced.constFirst().constFirst().toBool(), on);
    QTEST(ThemeManager::shared().isDarkMode(), "dark");
}

void SettingsViewModelTest::hotkeyChoiceIsShownOnly()
{
    const auto model = makeModel();
    model->load();
    QSignalSpy changed(model.get(), &SettingsViewModel::changed);
    model->setCurrentHotkey(QStringLiteral("Control + Shift + V"));
    QCOMPARE(model->currentHotkey(), QStringLiteral("Control + Shift + V"));
    // Choosing a hotkey changes what is shown and emits changed once, with no write.
    QCOMPARE(changed.size(), 1);
    // The hotkey window stores its choice itself.
    QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath()));
}

void SettingsViewModelTest::supportMail()
{
    TestSupport::RecordingUrlOpener opener;
    const auto model = makeModel(opener);
    QCOMPARE(model->supportEmail(), QStringLiteral("help@zelmio.test"));
    model->openSupportEmail();
    // The mailto URL is built from the config's support address.
    QCOMPARE(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("mailto:help@zelmio.test"))});
}

void SettingsViewModelTest::logoutRunsTheHandler()
{
    const auto model = makeModel();
    model->logout(); // no handler: nothing happens
    int logouts = 0;
    model->setOnLogout([&logouts] { ++logouts; });
    model->logout();
    // Once a handler is set, each logout calls it exactly once.
    QCOMPARE(logouts, 1);
}

void SettingsViewModelTest::clearCacheEmptiesTheImages()
{
    // The file is placed in the settings' images directory, the place clearCache is expected to
    // empty.
    const QString image = TestSupport::services().settings().imagesDir() + QStringLiteral("/capture.png");
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    makeModel()->clearCache();
    QVERIFY(!QFile::exists(image));
}

ZELMIO_TEST_MAIN_WITH(SettingsViewModelTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_settingsviewmodel.moc"
