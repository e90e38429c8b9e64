/*
 * Tests AccessibilityPrompt against a fake accessibility service, with a runner that answers at
 * once in place of the dialog. The tests check, from QSettings and the captured log, when the
 * dialog is shown and how the prompt count and the don't-show flag change. They also check that
 * opening settings only asks the fake for trust again. Two further tests check the real dialog's
 * texts, buttons and checkbox, and that runDialog runs it one modal level deep until a click or
 * Escape answers it.
 */
#include "app/AccessibilityPrompt.h"
#include "support/FakeAccessibility.h"
#include "support/LogCapture.h"
#include "support/RecordingUrlOpener.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/ModalLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

// Answers every dialog at once with `answer`, counting how often it was asked.
AccessibilityPrompt::Runner answering(AccessibilityPrompt::Answer answer, int *asked)
{
    // Captures the pointer, so the caller's counter must outlive every use of the runner.
    return [answer, asked] {
        ++*asked;
        return answer;
    };
}

QMessageBox *shownDialog()
{
    // Returns the first visible message box among the top-level widgets, or null when none is
    // open.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QStringList buttonTitles(const QMessageBox &box)
{
    QStringList titles;
    for (const QAbstractButton *button : box.buttons())
        titles << button->text();
    return titles;
}

} // namespace

class AccessibilityPromptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prompt_data();
    void prompt();
    void atMostTwoPromptsUntilGranted();
    void theRealDialog();
    void theRealDialogAnswered_data();
    void theRealDialogAnswered();
};

void AccessibilityPromptTest::prompt_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dontShow");
    QTest::addColumn<bool>("openSettings"); // the answer, when the dialog shows
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<bool>("dontShowAfter");

    // The columns in order are trusted, stored count, stored don't-show, the answer's open, the
    // answer's tick, shown, count after and don't-show after. A trusted check clears the count to
    // 0 and the flag even when both were set.
    QTest::newRow("trusted resets") << true << 2 << true << false << false << false << 0 << false;
    QTest::newRow("first prompt, later") << false << 0 << false << false << false << true << 1 << false;
    QTest::newRow("second prompt, open") << false << 1 << false << true << false << true << 2 << false;
    // Two earlier prompts stop a third one while untrusted.
    QTest::newRow("max reached") << false << 2 << false << false << false << false << 2 << false;
    QTest::newRow("dont show") << false << 0 << true << false << false << false << 0 << true;
    // Ticking still counts the prompt: the count goes to 1 and the flag is stored.
    QTest::newRow("tick and later") << false << 0 << false << false << true << true << 1 << true;
    QTest::newRow("tick and open") << false << 0 << false << true << true << true << 1 << true;
}

void AccessibilityPromptTest::prompt()
{
    QFETCH(bool, trusted);
    QFETCH(int, count);
    QFETCH(bool, dontShow);
    QFETCH(bool, openSettings);
    QFETCH(bool, tick);
    QFETCH(bool, shown);
    QFETCH(int, countAfter);
    QFETCH(bool, dontShowAfter);

    QSettings settings;
    settings.setValue(QStringLiteral("accessibilityPromptCount"), count);
    settings.setValue(QStringLiteral("dontShowAccessibilityPrompt"), dontShow);
    TestSupport::FakeAccessibility accessibility;
    accessibility.trusted = trusted;
    TestSupport::RecordingUrlOpener &desktop = TestSupport::recordingUrlOpener();
    desktop.clear();
    AccessibilityPrompt prompt(accessibility);
    int asked = 0;
    // Replaces the modal dialog with an instant answer, so the check runs without an event loop.
    prompt.setDialogRunner(answering({openSettings, tick}, &asked));

    TestSupport::LogCapture log;
    prompt.checkAccessibilityPermission();

    QCOMPARE(asked, shown ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("⚡️ [AppDelegate] showAccessibilityPermissionDialog - running modal")), shown);
    settings.sync();
    // Fresh QSettings objects read back what the prompt wrote, after sync has flushed this one.
    QCOMPARE(QSettings().value(QStringLiteral("accessibilityPromptCount")).toInt(), countAfter);
    QCOMPARE(QSettings().value(QStringLiteral("dontShowAccessibilityPrompt")).toBool(), dontShowAfter);
    // "Open settings" has no page to open on X11: it only asks for trust again.
    QCOMPARE(accessibility.promptRequests, shown && openSettings ? 1 : 0);
    // No URL is ever opened, even when settings are asked for.
    QCOMPARE(desktop.opened(), QList<QUrl>());
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - trusted: ")
                         + (trusted ? QStringLiteral("true") : QStringLiteral("false"))));
    if (shown) {
        // The logged return value differs between the two answers: 1000 for open settings and 1001
        // otherwise.
        QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] showAccessibilityPermissionDialog - modal returned: ")
                             + (openSettings ? QStringLiteral("1000") : QStringLiteral("1001"))));
        QCOMPARE(log.contains(QStringLiteral("⚡️ [AppDelegate] showAccessibilityPermissionDialog - opening settings")),
                 openSettings);
    }
}

void AccessibilityPromptTest::atMostTwoPromptsUntilGranted()
{
    QSettings().clear();
    TestSupport::FakeAccessibility accessibility;
    AccessibilityPrompt prompt(accessibility);
    int asked = 0;
    prompt.setDialogRunner(answering({}, &asked));
    TestSupport::LogCapture log;
    // Three checks while untrusted: the first two show the dialog and the third hits the limit of
    // two.
    for (int start = 0; start < 3; ++start)
        prompt.checkAccessibilityPermission();
    QCOMPARE(asked, 2);
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 0)")));
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 1)")));
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - max prompts reached (2)")));

    accessibility.trusted = true;
    // One trusted check resets the count, which the following untrusted check proves by logging
    // count 0 again.
    prompt.checkAccessibilityPermission();
    accessibility.trusted = false;
    log.clear();
    prompt.checkAccessibilityPermission(); // a later loss starts the two prompts anew
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 0)")));
    QCOMPARE(asked, 3);
}

// The dialog the application shows: its texts, buttons and checkbox.
void AccessibilityPromptTest::theRealDialog()
{
    // unique_ptr takes the returned box and deletes it at the end of the test.
    std::unique_ptr<QMessageBox> box(AccessibilityPrompt::createDialog());
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->text(), QStringLiteral("需要辅助功能权限"));
    QCOMPARE(box->informativeText(),
             QStringLiteral("Zelmio 需要辅助功能权限才能实现以下功能：\n\n• 点击剪贴板项目后自动粘贴\n• 全局快捷键 (⌘⇧V)\n\n"
                            "请在系统设置中启用 Zelmio 的辅助功能权限。\n\n"
                            "💡 如果已授权但仍看到此提示，请在辅助功能列表中删除 Zelmio 后重新添加。"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The buttons are compared in the order QMessageBox lists them; the first is also the default.
    QCOMPARE(buttonTitles(*box), (QStringList{QStringLiteral("打开系统设置"), QStringLiteral("稍后再说")}));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("打开系统设置"));
    QVERIFY(box->checkBox());
    QVERIFY(!box->checkBox()->isChecked());
    QVERIFY(!box->checkBox()->text().isEmpty());
    box->adjustSize();
    // A screenshot of the laid-out dialog is saved and must not be empty.
    const QImage shot = TestSupport::saveScreenshot(box.get(), QStringLiteral("accessibility_prompt"));
    QVERIFY(!shot.isNull());
}

void AccessibilityPromptTest::theRealDialogAnswered_data()
{
    // An empty button name makes the test press Escape instead, which must count as not opening
    // settings.
    QTest::addColumn<QString>("button"); // empty: Escape
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("openSettings");
    QTest::newRow("open settings") << QStringLiteral("打开系统设置") << false << true;
    QTest::newRow("later, ticked") << QStringLiteral("稍后再说") << true << false;
    QTest::newRow("escape, ticked") << QString() << true << false;
}

// The application's runner: the dialog runs in the modal loop until it is answered.
void AccessibilityPromptTest::theRealDialogAnswered()
{
    QFETCH(QString, button);
    QFETCH(bool, tick);
    QFETCH(bool, openSettings);
    int depthWhileOpen = -1;
    // Queued with a zero timer, so it runs inside runDialog's modal loop once the box is shown.
    QTimer::singleShot(0, this, [&] {
        QMessageBox *box = shownDialog();
        QVERIFY(box);
        depthWhileOpen = ModalLoop::depth();
        // The tick is set before answering, so the answer carries the checkbox state.
        box->checkBox()->setChecked(tick);
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button)
                candidate->click();
        }
    });
    const AccessibilityPrompt::Answer answer = AccessibilityPrompt::runDialog();
    // Depth 1 while open and 0 afterwards show that the dialog ran in exactly one ModalLoop level,
    // which has since closed.
    QCOMPARE(depthWhileOpen, 1);
    QCOMPARE(ModalLoop::depth(), 0);
    QCOMPARE(answer.openSettings, openSettings);
    QCOMPARE(answer.dontShowAgain, tick);
    QVERIFY(!shownDialog());
}

// Builds the test executable with the browser part faked.
ZELMIO_TEST_MAIN_WITH(AccessibilityPromptTest, TestSupport::fakeParts({.browser = true}))
#include "tst_accessibilityprompt.moc"
