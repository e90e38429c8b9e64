// A real copy of the application, signed in through the real keyring on the test X server, asked
// to quit the way the desktop does (SIGTERM): it says goodbye to the live service, lets go of the
// hotkey and exits cleanly.
#include "DevService.h"
#include "platform/XTestClient.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QProcess>

namespace {

const QString kHotkeyKey = QStringLiteral("v");
const QStringList kHotkeyModifiers{QStringLiteral("Super"), QStringLiteral("Shift")}; // "Command + Shift + V"

// The fifteen tags of standard output's lines; a line carries one with the mark, or one alone.
const QStringList kTags{QStringLiteral("AppDelegate"),      QStringLiteral("OAuth"),          QStringLiteral("PopupWindow"),
                        QStringLiteral("MainVM"),           QStringLiteral("WebSocket"),      QStringLiteral("ViewImage"),
                        QStringLiteral("WS"),               QStringLiteral("API"),            QStringLiteral("ClipboardWatcher"),
                        QStringLiteral("LocalCache"),       QStringLiteral("ImageCache"),     QStringLiteral("HotkeyService"),
                        QStringLiteral("HotkeyRecorder"),   QStringLiteral("SearchView"),     QStringLiteral("Settings")};
// The lines that carry neither mark nor tag, by their fixed beginning.
const QStringList kBareLines{QStringLiteral("Update check failed: "), QStringLiteral("Update file not available yet, "),
                             QStringLiteral("File exists ("), QStringLiteral("File not found ("),
                             QStringLiteral("Check file exists error: "), QStringLiteral("Failed to save image: "),
                             QStringLiteral("Failed to set launch at login: "), QStringLiteral("Failed to load items: "),
                             QStringLiteral("Failed to load categories: "), QStringLiteral("Failed to delete item: "),
                             QStringLiteral("Failed to create category: "), QStringLiteral("Failed to delete category: ")};

bool isStandardOutputLine(const QString &line)
{
    for (const QString &tag : kTags) {
        const QString tagged = QLatin1Char('[') + tag + QLatin1String("] ");
        if (line.startsWith(QStringLiteral("⚡️ ") + tagged) || line.startsWith(tagged))
            return true;
    }
    return std::any_of(kBareLines.cbegin(), kBareLines.cend(), [&](const QString &bare) { return line.startsWith(bare); });
}

} // namespace

class QuitX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey();

private:
    DevService m_service;
    TestSupport::SignedInApp m_signedIn{m_service};
};

void QuitX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test");
        QSKIP("needs the X server of make test");
    }
    QVERIFY(m_service.start() != 0);
    QVERIFY2(m_signedIn.signIn(QStringLiteral("quit@example.com")), "the test keyring must take the session token");
    // An announced update whose package is not there yet: the check prints its bare lines.
    m_service.updates().setVersionReply(QJsonObject{
        {QStringLiteral("update_available"), true},
        {QStringLiteral("latest_version"), QStringLiteral("9.9.9")},
        {QStringLiteral("download_url"), QString(m_service.apiBaseUrl() + QLatin1String("/downloads/"))}});
}

void QuitX11Test::cleanupTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_signedIn.signOut();
}

void QuitX11Test::sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey()
{
    XTestClient desktop;
    QVERIFY(desktop.isOpen());
    QVERIFY2(desktop.grab(kHotkeyKey, kHotkeyModifiers), "the hotkey must be free before the app starts");
    desktop.ungrab(kHotkeyKey, kHotkeyModifiers);

    QProcess app;
    QString output; // standard output: the application's diagnostic lines
    QString errors; // standard error: its own notes and Qt's
    connect(&app, &QProcess::readyReadStandardOutput, this, [&] { output += QString::fromUtf8(app.readAllStandardOutput()); });
    connect(&app, &QProcess::readyReadStandardError, this, [&] { errors += QString::fromUtf8(app.readAllStandardError()); });
    m_signedIn.start(app);
    QVERIFY(app.waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(m_service.liveHub().openConnections() == 1, 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QStringLiteral("\n⚡️ [HotkeyService] Hotkey registered successfully\n")),
                              qPrintable(output + errors), 10000);
    QVERIFY2(!desktop.grab(kHotkeyKey, kHotkeyModifiers), "the running app holds the hotkey");

    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QStringLiteral("\nUpdate file not available yet, skipping update notification\n")),
                              qPrintable(output), 10000);

    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    output += QString::fromUtf8(app.readAllStandardOutput());
    errors += QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(output + errors));

    QTRY_COMPARE(m_service.liveHub().closeCodes(), QList<int>{1001});
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The server would drop the grab with the connection anyway; the app lets go of it itself.
    QVERIFY2(lines.contains(QStringLiteral("⚡️ [HotkeyService] Unregistering hotkey")), qPrintable(output));
    QVERIFY2(lines.contains(QStringLiteral("⚡️ [AppDelegate] startApp - completed (accessibility check scheduled)")),
             qPrintable(output));
    // A whole signed-in run writes only the established lines to standard output.
    for (const QString &line : lines)
        QVERIFY2(isStandardOutputLine(line), qPrintable(line));
}

ZELMIO_TEST_MAIN(QuitX11Test)
#include "tst_quit_x11.moc"
