// A real copy of the application, signed in through the real keyring on the test X server, asked
// to quit the way the desktop does (SIGTERM): it says goodbye to the live service, lets go of the
// hotkey and exits cleanly.
#include "DevService.h"
#include "platform/XTestClient.h"
#include "support/SignedInApp.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The hotkey's key as XTestClient grabs it; together with the modifiers it names the combination
// the app takes at start.
const QString kHotkeyKey = QStringLiteral("v");
// Modifier names as given to XTestClient grab and ungrab, used both before and while the app runs.
const QStringList kHotkeyModifiers{QStringLiteral("Super"), QStringLiteral("Shift")}; // "Command + Shift + V"

// Every line standard output may carry, as written down for the application: the fixed text,
// with <…> where a value stands. A line of the project's own belongs on standard error.
const QStringList kStandardOutputLines{
    // start-up, sign-in and the accessibility prompt
    u"⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher"_s,
    u"⚡️ [AppDelegate] startApp - Step 2: registering hotkey"_s,
    u"⚡️ [AppDelegate] startApp - Step 3: connecting WebSocket"_s,
    u"⚡️ [AppDelegate] startApp - Step 4: checking for updates"_s,
    u"⚡️ [AppDelegate] startApp - Step 5: showing popup"_s,
    u"⚡️ [AppDelegate] startApp - Step 6: scheduling accessibility check"_s,
    u"⚡️ [AppDelegate] startApp - Step 7: checking accessibility permission"_s,
    u"⚡️ [AppDelegate] startApp - Step 8: accessibility check done"_s,
    u"⚡️ [AppDelegate] startApp - completed (accessibility check scheduled)"_s,
    u"⚡️ [AppDelegate] showPopup - not logged in, showing login window"_s,
    u"⚡️ [AppDelegate] showPopup - start"_s,
    u"⚡️ [AppDelegate] showPopup - creating PopupWindow"_s,
    u"⚡️ [AppDelegate] showPopup - calling popupWindow.showPopup()"_s,
    u"⚡️ [AppDelegate] showPopup - done"_s,
    u"⚡️ [AppDelegate] Login success callback - Step <n>: <step>"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - checking AXIsProcessTrusted"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - trusted: <flag>"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - already trusted, reset prompt count"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - dontShow: <flag>"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - user chose not to show"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - max prompts reached (<count>)"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: <count>)"_s,
    u"⚡️ [AppDelegate] checkAccessibilityPermission - done"_s,
    u"⚡️ [AppDelegate] showAccessibilityPermissionDialog - creating alert"_s,
    u"⚡️ [AppDelegate] showAccessibilityPermissionDialog - running modal"_s,
    u"⚡️ [AppDelegate] showAccessibilityPermissionDialog - modal returned: <response>"_s,
    u"⚡️ [AppDelegate] showAccessibilityPermissionDialog - opening settings"_s,
    u"⚡️ [AppDelegate] showAccessibilityPermissionDialog - done"_s,
    u"⚡️ [OAuth] Invalid callback URL: <url>"_s,
    u"⚡️ [OAuth] Received callback with token"_s,
    // the hotkey and its recorder
    u"⚡️ [HotkeyService] Registering hotkey: <text>, keyCode: <code>, modifiers: <modifiers>"_s,
    u"⚡️ [HotkeyService] Hotkey registered successfully"_s,
    u"⚡️ [HotkeyService] Failed to register hotkey: <status>"_s,
    u"⚡️ [HotkeyService] Failed to install event handler: <status>"_s,
    u"⚡️ [HotkeyService] Hotkey pressed notification received"_s,
    u"⚡️ [HotkeyService] Unregistering hotkey"_s,
    u"⚡️ [HotkeyRecorder] Event tap started"_s,
    u"⚡️ [HotkeyRecorder] Failed to create event tap - need Accessibility permission"_s,
    // capture, upload and the caches
    u"⚡️ [ClipboardWatcher] Image saved to: <path>"_s,
    u"⚡️ [ClipboardWatcher] Failed to save image: <error>"_s,
    u"⚡️ [ClipboardWatcher] New image entry created, local path: <path>"_s,
    u"⚡️ [ClipboardWatcher] Upload completed: <id>"_s,
    u"⚡️ [ClipboardWatcher] Upload conflict (duplicate): <id>"_s,
    u"⚡️ [ClipboardWatcher] Upload failed: <why>"_s,
    u"⚡️ [LocalCache] Saved <n> items to cache: <path>"_s,
    u"⚡️ [LocalCache] Failed to save cache: <error>"_s,
    u"⚡️ [LocalCache] Loaded <n> items from cache"_s,
    u"⚡️ [LocalCache] Cache file does not exist"_s,
    u"⚡️ [LocalCache] Failed to load cache: <error>"_s,
    u"⚡️ [ImageCache] Cache directory: <path>"_s,
    u"⚡️ [ImageCache] Cache hit: <id>"_s,
    u"⚡️ [ImageCache] Cache miss: <id>"_s,
    u"⚡️ [ImageCache] Invalid base64 data for: <id>"_s,
    u"⚡️ [ImageCache] Failed to save: <error>"_s,
    u"⚡️ [ImageCache] Saved: <id> to <path>"_s,
    u"⚡️ [ImageCache] Failed to read cache: <error>"_s,
    // the live-update socket
    u"⚡️ [WS] Connecting to <address>"_s,
    u"⚡️ [WS] Connected!"_s,
    u"⚡️ [WS] Closed with code: <code>"_s,
    u"⚡️ [WS] Sending ping"_s,
    u"⚡️ [WS] Ping failed: <error>"_s,
    u"⚡️ [WS] Received pong"_s,
    u"⚡️ [WS] Pong timeout!"_s,
    u"⚡️ [API] updateItemContent response: <body>"_s,
    // the main view model and the popup
    u"[MainVM] Category 已改变，丢弃结果: 请求时=<key>, 当前=<key>"_s,
    u"[MainVM] Category 已改变，丢弃错误处理结果"_s,
    u"[MainVM] 请求被取消"_s,
    u"[MainVM] 使用本地缓存原图: <id>"_s,
    u"[MainVM] 正在从服务器下载原图: <id>"_s,
    u"[MainVM] 原图下载并缓存成功: <id>"_s,
    u"[MainVM] 原图下载失败: <error>"_s,
    u"⚡️ [MainVM] copyItem completed, hideAfterPaste: <flag>"_s,
    u"⚡️ [MainVM] Posting pasteToFocusedApp notification NOW"_s,
    u"⚡️ [MainVM] Notification posted"_s,
    u"⚡️ [MainVM] Bookmark toggled: <id> -> <flag>"_s,
    u"⚡️ [MainVM] Toggle bookmark failed: <error>"_s,
    u"⚡️ [MainVM] Content updated: <id>"_s,
    u"⚡️ [MainVM] Failed to update item: <error>"_s,
    u"⚡️ [MainVM] Upload completed for: <id>"_s,
    u"⚡️ [MainVM] Upload failed for: <id>"_s,
    u"[WebSocket] 当前不在 all 视图，跳过新条目: <id>"_s,
    u"[WebSocket] New item inserted: <id>"_s,
    u"[WebSocket] Item content updated: <id>"_s,
    u"[WebSocket] Item deleted: <id>"_s,
    u"[WebSocket] Unknown event: <text>"_s,
    u"⚡️ [PopupWindow] Notification observer registered for pasteToFocusedApp"_s,
    u"⚡️ [PopupWindow] Received paste notification!"_s,
    u"⚡️ [PopupWindow] pasteToFocusedApp called"_s,
    u"⚡️ [PopupWindow] Accessibility trusted: <flag>"_s,
    u"⚡️ [PopupWindow] Executing simulatePaste"_s,
    u"⚡️ [PopupWindow] ⚠️ 需要在「系统偏好设置 → 安全性与隐私 → 隐私 → 辅助功能」中启用 Zelmio"_s,
    u"⚡️ [PopupWindow] Adjusted window width by <change>, new width: <width>"_s,
    u"[PopupWindow] Cmd+V keyDown posted to session"_s,
    u"[PopupWindow] Cmd+V keyUp posted to session"_s,
    u"[PopupWindow] Failed to create keyDown event - check Accessibility permissions!"_s,
    u"⚡️ [ViewImage] Not an image item"_s,
    u"⚡️ [ViewImage] displayImageData: <text>"_s,
    u"⚡️ [ViewImage] Loading from local file: <path>"_s,
    u"⚡️ [ViewImage] No image data available"_s,
    u"⚡️ [ViewImage] Failed to load image data"_s,
    u"⚡️ [ViewImage] Opening image viewer with <n> bytes"_s,
    // the other windows
    u"⚡️ [SearchView] search error: <error>"_s,
    u"⚡️ [Settings] Using saved email: <address>"_s,
    // lines without mark and tag
    u"Update check failed: <error>"_s,
    u"Update file not available yet, skipping update notification"_s,
    u"File exists (<status>): <url>"_s,
    u"File not found (<status>): <url>"_s,
    u"Check file exists error: <error>"_s,
    u"Failed to save image: <error>"_s,
    u"Failed to set launch at login: <error>"_s,
    u"Failed to load items: <error>"_s,
    u"Failed to load categories: <error>"_s,
    u"Failed to delete item: <error>"_s,
    u"Failed to create category: <error>"_s,
    u"Failed to delete category: <error>"_s,
};

// The table above as whole-line patterns: the fixed text exactly, any text for a value.
QList<QRegularExpression> standardOutputPatterns()
{
    // Matches one placeholder such as <path>: '<', any run of non-'>' characters, then '>'. It is
    // static, so it is compiled once.
    static const QRegularExpression value(u"<[^>]*>"_s);
    QList<QRegularExpression> patterns;
    // Each table line becomes one pattern, in table order.
    for (const QString &line : kStandardOutputLines) {
        QString pattern;
        qsizetype fixedFrom = 0;
        // Walks the placeholders left to right. The fixed text before each one is escaped and the
        // placeholder becomes ".*". For example, "⚡️ [WS] Closed with code: <code>" gives the
        // escaped prefix followed by ".*".
        for (auto match = value.globalMatch(line); match.hasNext();) {
            const QRegularExpressionMatch next = match.next();
            pattern += QRegularExpression::escape(line.mid(fixedFrom, next.capturedStart() - fixedFrom)) + u".*"_s;
            fixedFrom = next.capturedEnd();
        }
        // Adds the text after the last placeholder. A line with no placeholder becomes its whole
        // escaped text.
        pattern += QRegularExpression::escape(line.mid(fixedFrom));
        // Anchoring makes the pattern match the whole line, so text before or after a known line
        // fails.
        patterns << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    }
    return patterns;
}

// True when the line matches any table pattern. The patterns are built on the first call and kept.
bool isStandardOutputLine(const QString &line)
{
    // A function-local static, so the table is turned into patterns once per process.
    static const QList<QRegularExpression> patterns = standardOutputPatterns();
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&](const QRegularExpression &pattern) { return pattern.match(line).hasMatch(); });
}

} // namespace

// Starts the real application as a child process on the xcb platform and checks how it shuts down
// on SIGTERM. A second data-driven case checks the line matcher on its own.
class QuitX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey();
    // Rows pairing a sample stdout line with whether isStandardOutputLine must accept it.
    void onlyTheWrittenLinesPass_data();
    void onlyTheWrittenLinesPass();

private:
    DevService m_service;
    TestSupport::SignedInApp m_signedIn{m_service};
};

void QuitX11Test::initTestCase()
{
    // The hotkey grab and the child's X connection need the xcb platform. On CI its absence is a
    // failure; elsewhere the case is skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test");
        QSKIP("needs the X server of make test");
    }
    QVERIFY(m_service.start() != 0);
    // Puts a session token in the test keyring, so the started copy comes up signed in and opens
    // the live connection.
    QVERIFY2(m_signedIn.signIn(QStringLiteral("quit@example.com")), "the test keyring must take the session token");
    // An announced update whose package is not there yet: the check prints its bare lines.
    m_service.updates().setVersionReply(QJsonObject{
        {QStringLiteral("update_available"), true},
        {QStringLiteral("latest_version"), QStringLiteral("9.9.9")},
        {QStringLiteral("download_url"), QString(m_service.apiBaseUrl() + QLatin1String("/downloads/"))}});
}

void QuitX11Test::cleanupTestCase()
{
    // Signs out only when initTestCase got past its platform check.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_signedIn.signOut();
}

void QuitX11Test::sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey()
{
    // A separate X client stands in for the desktop and tests whether the hotkey combination is
    // free.
    XTestClient desktop;
    QVERIFY(desktop.isOpen());
    // A successful grab proves nothing else holds the combination. It is released at once so the
    // app can take it.
    QVERIFY2(desktop.grab(kHotkeyKey, kHotkeyModifiers), "the hotkey must be free before the app starts");
    desktop.ungrab(kHotkeyKey, kHotkeyModifiers);

    QProcess app;
    QString output; // standard output: the application's diagnostic lines
    QString errors; // standard error: its own notes and Qt's
    // The two channels are read separately, so only stdout is held to the line table.
    connect(&app, &QProcess::readyReadStandardOutput, this, [&] { output += QString::fromUtf8(app.readAllStandardOutput()); });
    connect(&app, &QProcess::readyReadStandardError, this, [&] { errors += QString::fromUtf8(app.readAllStandardError()); });
    m_signedIn.start(app);
    QVERIFY(app.waitForStarted(10000));

    // The app counts as connected once the service sees exactly one open live connection.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.liveHub().openConnections() == 1, 20000);
    // The newlines on both sides make this match only the whole line, not a longer line that
    // contains it.
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QStringLiteral("\n⚡️ [HotkeyService] Hotkey registered successfully\n")),
                              qPrintable(output + errors), 10000);
    // Now the grab must fail, because the running app holds the combination.
    QVERIFY2(!desktop.grab(kHotkeyKey, kHotkeyModifiers), "the running app holds the hotkey");

    // Waits until the update check set up in initTestCase has finished, so its bare lines are part
    // of the output checked below.
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QStringLiteral("\nUpdate file not available yet, skipping update notification\n")),
                              qPrintable(output), 10000);

    // terminate() sends SIGTERM, as the desktop does when asking an app to quit.
    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    // Reads whatever output was still buffered when the process finished.
    output += QString::fromUtf8(app.readAllStandardOutput());
    errors += QString::fromUtf8(app.readAllStandardError());
    // The full output is printed when the exit is a crash or has a nonzero code.
    QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(output + errors));

    // Exactly one close reached the service, with code 1001, the WebSocket code for going away.
    QTRY_COMPARE(m_service.liveHub().closeCodes(), QList<int>{1001});
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The server would drop the grab with the connection anyway; the app lets go of it itself.
    QVERIFY2(lines.contains(QStringLiteral("⚡️ [HotkeyService] Unregistering hotkey")), qPrintable(output));
    // The completion line shows the run got through all of start-up before the quit.
    QVERIFY2(lines.contains(QStringLiteral("⚡️ [AppDelegate] startApp - completed (accessibility check scheduled)")),
             qPrintable(output));
    // A whole signed-in run writes only the established lines to standard output.
    for (const QString &line : lines)
        QVERIFY2(isStandardOutputLine(line), qPrintable(line));
}

// Each row names a line and whether the whole-line patterns must accept it.
void QuitX11Test::onlyTheWrittenLinesPass_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("passes");
    QTest::newRow("fixed text") << u"⚡️ [WS] Connected!"_s << true;
    // A placeholder can match digits, at the end of a line as here.
    QTest::newRow("value at the end") << u"⚡️ [WS] Closed with code: 4001"_s << true;
    QTest::newRow("values inside") << u"⚡️ [LocalCache] Saved 3 items to cache: /tmp/x.json"_s << true;
    // Lines without the mark and tag are accepted only as written in the table.
    QTest::newRow("bare line") << u"File not found (404): http://127.0.0.1/Zelmio-9.9.9.pkg"_s << true;
    // A known tag is not enough: the text after it must be a table line.
    QTest::newRow("a known tag, our own text") << u"⚡️ [ImageCache] Removed 2 of 2 cached images"_s << false;
    // Anchoring rejects a known line with extra text after it.
    QTest::newRow("a known line, something after it") << u"⚡️ [WS] Connected! again"_s << false;
    // The mark is part of the fixed text, so a line without it fails.
    QTest::newRow("mark missing") << u"[WS] Connected!"_s << false;
}

void QuitX11Test::onlyTheWrittenLinesPass()
{
    QFETCH(QString, line);
    QFETCH(bool, passes);
    QCOMPARE(isStandardOutputLine(line), passes);
}

ZELMIO_TEST_MAIN(QuitX11Test)
#include "tst_quit_x11.moc"
