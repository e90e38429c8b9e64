/*
 * Checks two actions of the settings manager that touch files: the launch-at-login toggle, which
 * writes or removes a desktop entry in the user's autostart folder, and clearing the cache, which
 * must empty the images folder and remove the drafts file while every other support file keeps its
 * bytes. Each test reaches the manager through TestSupport::services(). Before each test, init
 * removes the autostart folder, or a file standing in its place. The quoting table calls
 * LoginItem::execValue directly and writes no file.
 */
#include "platform/LoginItem.h"
#include "services/DraftManager.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using TestSupport::LogCapture;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folders are created first, so nested paths such as Images/nested/C3D4.png can be
    // written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing entry never equals
    // non-empty expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the support folder, by relative path, with its bytes.
QMap<QString, QByteArray> supportFiles()
{
    QMap<QString, QByteArray> files;
    const QDir root(SupportFolder::path());
    // QDir::Hidden puts dot files in the snapshot too. Keys are relative to the support folder,
    // for example "Images/nested/C3D4.png", which is how the clear-cache test names the files it
    // expects to be gone.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path), readFile(path));
    }
    return files;
}

// Only the owner may list or enter it: it holds what was copied.
bool isOwnerOnlyFolder(const QString &path)
{
    const QFileInfo info(path);
    // Drops the ReadUser, WriteUser and ExeUser bits, which describe the current user rather than
    // the mode, then requires the rest to be exactly owner read, write and execute. Mode 0700
    // passes; 0755 fails on its group and other bits.
    return info.isDir()
           && (info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
                  == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString autostartFolder()
{
    // Built independently of LoginItem so that the launch test can compare LoginItem::entryPath()
    // against it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart");
}

} // namespace

class SettingsManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void execValueFollowsDesktopEntryQuoting_data();
    void execValueFollowsDesktopEntryQuoting();
    void launchAtLoginWritesAndRemovesTheAutostartEntry();
    void launchAtLoginFailuresAreLogged();
    void clearCacheEmptiesImagesAndDraftsOnly();
    void clearCacheWithoutImagesFolder();
};

void SettingsManagerTest::init()
{
    // Both calls are needed: removeRecursively clears a folder, and QFile::remove clears the plain
    // file that launchAtLoginFailuresAreLogged puts where the folder should be.
    QDir(autostartFolder()).removeRecursively();
    QFile::remove(autostartFolder());
}

void SettingsManagerTest::execValueFollowsDesktopEntryQuoting_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("exec");

    // In the expected values, a percent sign is doubled whether or not the value is quoted. Quotes
    // appear when there is a space, an apostrophe, shell characters or a control character. Inside
    // them a double quote, dollar or backtick is preceded by two backslashes, and a single
    // backslash becomes four. Plain and non-ASCII paths stay bare.
    QTest::newRow("plain") << "/usr/bin/zelmio" << "/usr/bin/zelmio";
    QTest::newRow("percent") << "/opt/100%/zelmio" << "/opt/100%%/zelmio";
    QTest::newRow("space and percent") << "/opt/My Apps/zel%mio" << R"("/opt/My Apps/zel%%mio")";
    QTest::newRow("double quote") << R"(/opt/say "hi"/zelmio)" << R"("/opt/say \\"hi\\"/zelmio")";
    QTest::newRow("apostrophe") << "/opt/it's/zelmio" << R"("/opt/it's/zelmio")";
    QTest::newRow("backslash") << R"(/opt/a\b/zelmio)" << R"("/opt/a\\\\b/zelmio")";
    QTest::newRow("dollar") << "/opt/$HOME/zelmio" << R"("/opt/\\$HOME/zelmio")";
    QTest::newRow("backtick") << "/opt/`id`/zelmio" << R"("/opt/\\`id\\`/zelmio")";
    QTest::newRow("shell characters") << "/opt/a;b&c|d/zelmio" << R"("/opt/a;b&c|d/zelmio")";
    // The input holds a real newline and a real tab; the raw-string expectation holds the
    // two-character sequences backslash-n and backslash-t instead.
    QTest::newRow("newline and tab") << "/opt/a\nb\tc/zelmio" << R"("/opt/a\nb\tc/zelmio")";
    QTest::newRow("non-ASCII") << "/opt/Zelmiö/zelmio" << "/opt/Zelmiö/zelmio";
}

void SettingsManagerTest::execValueFollowsDesktopEntryQuoting()
{
    QFETCH(QString, executable);
    QFETCH(QString, exec);
    QCOMPARE(LoginItem::execValue(executable), exec);
}

void SettingsManagerTest::launchAtLoginWritesAndRemovesTheAutostartEntry()
{
    // The expected path is checked before any writing, so a wrong folder or file name fails here
    // first.
    const QString entry = autostartFolder() + QLatin1String("/app.zelmio.Zelmio.desktop");
    QCOMPARE(LoginItem::entryPath(), entry);
    SettingsManager &manager = TestSupport::services().settings();
    // This is the same path as the "space and percent" quoting row, so the Exec line below uses
    // that row's expected value.
    manager.setLaunchExecutable(QStringLiteral("/opt/My Apps/zel%mio"));
    const QByteArray expected = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Zelmio\n"
                                "Exec=\"/opt/My Apps/zel%%mio\"\n"
                                "Terminal=false\n";
    // Capturing starts before the toggles so the check after them can require that repeated
    // enables and disables log nothing.
    LogCapture log;

    manager.setLaunchAtLogin(true);
    QCOMPARE(readFile(entry), expected);
    manager.setLaunchAtLogin(true); // twice in a row: the same entry, no failure
    QCOMPARE(readFile(entry), expected);
    manager.setLaunchAtLogin(false);
    QVERIFY(!QFile::exists(entry));
    manager.setLaunchAtLogin(false); // nothing to remove is no failure
    manager.setLaunchAtLogin(true);
    QCOMPARE(readFile(entry), expected);
    QVERIFY(log.lines().isEmpty());

    // With no launch executable set, the entry points at the running test binary, quoted the same
    // way by execValue.
    manager.setLaunchExecutable({});
    manager.setLaunchAtLogin(true);
    // Line breaks on both sides make only a whole Exec line count as a match.
    const QString running = u"\nExec=" % LoginItem::execValue(QCoreApplication::applicationFilePath()) % u"\n";
    QVERIFY(QString::fromUtf8(readFile(entry)).contains(running));
}

void SettingsManagerTest::launchAtLoginFailuresAreLogged()
{
    SettingsManager &manager = TestSupport::services().settings();
    LogCapture log;

    // a file where the autostart folder should be
    writeFile(autostartFolder(), "not a folder");
    manager.setLaunchAtLogin(true);
    // The message names the exact folder that could not be created because a file occupies its
    // path.
    QCOMPARE(log.lines(), QStringList(u"Failed to set launch at login: cannot create the folder " % autostartFolder()));
    log.clear();
    manager.setLaunchAtLogin(false); // no entry there: nothing to do
    QVERIFY(log.lines().isEmpty());

    // a folder where the entry should be: neither written nor removed
    QFile::remove(autostartFolder());
    // mkpath on the entry path makes a folder with the entry's own name, so writing the file fails
    // and removing it fails too. Only the shared message prefix is fixed here.
    QVERIFY(QDir().mkpath(LoginItem::entryPath()));
    manager.setLaunchAtLogin(true);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QLatin1String("Failed to set launch at login: ")));
    log.clear();
    manager.setLaunchAtLogin(false);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QLatin1String("Failed to set launch at login: ")));
}

void SettingsManagerTest::clearCacheEmptiesImagesAndDraftsOnly()
{
    SettingsManager &manager = TestSupport::services().settings();
    const QString images = manager.imagesDir();
    writeFile(images + QLatin1String("/A1B2.png"), "png one");
    writeFile(images + QLatin1String("/nested/C3D4.png"), "png two");
    ClipboardEntry draft;
    draft.id = QStringLiteral("A1B2");
    draft.contentType = QStringLiteral("text");
    draft.content = QStringLiteral("never sent");
    draft.uploadFailed = true;
    TestSupport::services().drafts().saveDraft(draft);
    // Reading back confirms the draft reached the store before the cache is cleared.
    QCOMPARE(TestSupport::services().drafts().loadDrafts().size(), 1);
    // These files must survive the clear: settings, the first-page cache, the image cache and the
    // account and device files.
    writeFile(manager.settingsFilePath(), R"({"hotkey":"Control + Shift + V"})");
    writeFile(SupportFolder::file(QStringLiteral("first_page_cache.json")), "[]");
    writeFile(SupportFolder::file(QStringLiteral("ImageCache/orig_42.png")), "full size");
    writeFile(SupportFolder::file(QStringLiteral("user.email")), "someone@example.com");
    writeFile(SupportFolder::file(QStringLiteral("device.id")), "linux-1234");

    // The snapshot is taken after all writes. Removing the two images and clipboard.json leaves
    // exactly what must come back byte for byte.
    QMap<QString, QByteArray> expected = supportFiles();
    expected.remove(QStringLiteral("Images/A1B2.png"));
    expected.remove(QStringLiteral("Images/nested/C3D4.png"));
    expected.remove(QStringLiteral("clipboard.json"));

    // The spy is attached before the clear so the single allDraftsCleared emission is counted.
    QSignalSpy cleared(&TestSupport::services().drafts(), &DraftManager::allDraftsCleared);
    manager.clearCache();
    QVERIFY(TestSupport::services().drafts().loadDrafts().isEmpty());
    QCOMPARE(cleared.count(), 1); // what lists the drafts learns at once
    QCOMPARE(supportFiles(), expected);
    // Afterwards the images folder must exist again, owner-only and empty, not merely be gone.
    QVERIFY(isOwnerOnlyFolder(images));
    QVERIFY(QDir(images).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void SettingsManagerTest::clearCacheWithoutImagesFolder()
{
    SettingsManager &manager = TestSupport::services().settings();
    // Starting without an images folder, clearCache still creates it owner-only and still removes
    // clipboard.json, so a missing folder does not stop the rest of the clear.
    QDir(manager.imagesDir()).removeRecursively();
    writeFile(SupportFolder::file(QStringLiteral("clipboard.json")), "[]");
    manager.clearCache();
    QVERIFY(isOwnerOnlyFolder(manager.imagesDir()));
    QVERIFY(!QFile::exists(SupportFolder::file(QStringLiteral("clipboard.json"))));
}

ZELMIO_TEST_MAIN(SettingsManagerTest)
#include "tst_settingsmanager.moc"
