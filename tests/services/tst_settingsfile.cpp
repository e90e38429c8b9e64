/*
 * Tests the settings file and the support folder. SettingsManager::load() returns the file's
 * values only when the top level is an object with all six keys at their expected types. Otherwise
 * it returns AppSettings() defaults, while extra keys are tolerated. update() takes what load()
 * gives, applies the caller's lambda, writes the whole six-field record and returns the changed
 * settings even when the write fails, so separate updates keep each other's fields. init() removes
 * the settings file, so every test starts from defaults.
 */
#include "core/LocalFile.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Every value here differs from the defaults (hotkey "Command + Shift + V", launch_at_login false,
// all the other flags true). Reading it back therefore proves that each field was read.
const QByteArray kValidFile = R"({"hotkey":"Control + Option + V","hide_after_paste":false,)"
                              R"("launch_at_login":true,"dark_mode":false,"sidebar_visible":false,)"
                              R"("always_on_top":false})";

// Writes raw bytes over any existing file, so tests can plant content that update() would never
// produce.
void writeSettingsFile(const QByteArray &bytes)
{
    QFile file(TestSupport::services().settings().settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns an empty object when the file is missing or is not a JSON object.
QJsonObject settingsFileObject()
{
    QFile file(TestSupport::services().settings().settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readRule_data();
    void readRule();
    void rewriteSitesKeepEachOthersFields();
    void rewriteAfterInvalidFileWritesACompleteRecord();
    void unwritableFileIsIgnored();
    void supportFolderIsPrivateAndRecreated();
};

void SettingsFileTest::init()
{
    QFile::remove(TestSupport::services().settings().settingsFilePath());
}

void SettingsFileTest::readRule_data()
{
    QTest::addColumn<QByteArray>("file"); // empty = no file
    QTest::addColumn<bool>("expectDefaults");

    // Any missing key, wrong type or non-object top level gives all the defaults, never a partial
    // mix. Only an extra key is allowed.
    QTest::newRow("no file") << QByteArray() << true;
    QTest::newRow("valid") << kValidFile << false;
    QTest::newRow("valid with extra key")
        << QByteArray(kValidFile).replace("}", R"(,"extra":[1,2]})") << false;
    QTest::newRow("not JSON") << QByteArray("{hotkey:") << true;
    QTest::newRow("array") << QByteArray("[]") << true;
    QTest::newRow("missing always_on_top")
        << QByteArray(kValidFile).replace(R"(,"always_on_top":false)", "") << true;
    QTest::newRow("hide_after_paste as text")
        << QByteArray(kValidFile).replace(R"("hide_after_paste":false)", R"("hide_after_paste":"false")") << true;
    QTest::newRow("hotkey null") << QByteArray(kValidFile).replace(R"("Control + Option + V")", "null") << true;
    QTest::newRow("hotkey number") << QByteArray(kValidFile).replace(R"("Control + Option + V")", "7") << true;
}

void SettingsFileTest::readRule()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, expectDefaults);
    if (!file.isEmpty())
        writeSettingsFile(file);

    const AppSettings settings = TestSupport::services().settings().load();
    if (expectDefaults) {
        QCOMPARE(settings, AppSettings());
        QCOMPARE(settings.hotkey, QStringLiteral("Command + Shift + V"));
        // The default has four flags on and launch at login off.
        QVERIFY(settings.hideAfterPaste && settings.darkMode && settings.sidebarVisible && settings.alwaysOnTop);
        QVERIFY(!settings.launchAtLogin);
    } else {
        QCOMPARE(settings.hotkey, QStringLiteral("Control + Option + V"));
        QVERIFY(!settings.hideAfterPaste && settings.launchAtLogin && !settings.darkMode);
        QVERIFY(!settings.sidebarVisible && !settings.alwaysOnTop);
    }
}

void SettingsFileTest::rewriteSitesKeepEachOthersFields()
{
    const SettingsManager &manager = TestSupport::services().settings();
    // hiding the sidebar with no file writes the defaults with sidebar_visible false
    manager.update([](AppSettings &s) { s.sidebarVisible = false; });
    QJsonObject stored = settingsFileObject();
    // Even a one-field change writes all six keys.
    QCOMPARE(stored.size(), 6);
    // The fallback true makes a missing key fail the check, just as a wrong value would.
    QCOMPARE(stored.value(QStringLiteral("sidebar_visible")).toBool(true), false);
    QCOMPARE(stored.value(QStringLiteral("hotkey")).toString(), QStringLiteral("Command + Shift + V"));

    // the hotkey window's save, then the settings window's: each keeps the other's fields
    manager.update([](AppSettings &s) { s.hotkey = QStringLiteral("Control + Shift + V"); });
    manager.update([](AppSettings &s) {
        s.hideAfterPaste = false;
        s.launchAtLogin = true;
        s.alwaysOnTop = false;
    });
    const AppSettings settings = manager.load();
    QCOMPARE(settings.hotkey, QStringLiteral("Control + Shift + V"));
    QVERIFY(!settings.sidebarVisible);
    QVERIFY(!settings.hideAfterPaste && settings.launchAtLogin && !settings.alwaysOnTop);
    // dark_mode was never touched, so it keeps the default that the first update wrote.
    QVERIFY(settings.darkMode);

    // dark_mode false is carried by every rewrite
    writeSettingsFile(kValidFile);
    manager.update([](AppSettings &s) { s.sidebarVisible = true; });
    // The fallback true makes a dropped dark_mode fail the check, just as a value of true would.
    QCOMPARE(settingsFileObject().value(QStringLiteral("dark_mode")).toBool(true), false);
}

void SettingsFileTest::rewriteAfterInvalidFileWritesACompleteRecord()
{
    // This file lacks five keys, so load() treats it as invalid. The update then starts from the
    // defaults, and the partial file's hotkey is not carried over.
    writeSettingsFile(R"({"hotkey":"Command + Option + V"})");
    TestSupport::services().settings().update([](AppSettings &s) { s.alwaysOnTop = false; });
    AppSettings expected;
    expected.alwaysOnTop = false;
    QCOMPARE(TestSupport::services().settings().load(), expected);
}

void SettingsFileTest::unwritableFileIsIgnored()
{
    // A folder in the file's place makes every write fail, for root too.
    QVERIFY(QDir().mkpath(TestSupport::services().settings().settingsFilePath()));
    AppSettings result = TestSupport::services().settings().update([](AppSettings &s) { s.sidebarVisible = false; });
    QVERIFY(!result.sidebarVisible); // the caller goes on with its change
    // Nothing could be written, so a fresh load still gives the defaults.
    QCOMPARE(TestSupport::services().settings().load(), AppSettings());

    QVERIFY(QDir(TestSupport::services().settings().settingsFilePath()).removeRecursively());
}

void SettingsFileTest::supportFolderIsPrivateAndRecreated()
{
    const QString folder = SupportFolder::path();
    QVERIFY(folder.endsWith(QLatin1String("/.local/share/Zelmio")));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!QDir(folder).exists());
    // Asking for a file path recreates the deleted folder.
    QCOMPARE(SupportFolder::file(QStringLiteral("device.id")), folder + QLatin1String("/device.id"));
    QVERIFY(QDir(folder).exists());
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The recreated folder has no group or other bits.
    QCOMPARE(QFile::permissions(folder) & others, QFileDevice::Permissions());

    QVERIFY(LocalFile::writeAtomically(folder + QLatin1String("/x.txt"), " value \n"));
    QCOMPARE(QFile::permissions(folder + QLatin1String("/x.txt")) & others, QFileDevice::Permissions());
    // Files written with writeAtomically are private too, and readTrimmedText strips the spaces
    // and the line break.
    QCOMPARE(LocalFile::readTrimmedText(folder + QLatin1String("/x.txt")), std::optional<QString>(QStringLiteral("value")));
}

ZELMIO_TEST_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
