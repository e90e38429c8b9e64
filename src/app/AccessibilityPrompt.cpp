/*
 * Decides, after sign-in, whether to ask for the permission the paste keystroke needs, shows the
 * dialog through a replaceable runner, and acts on the answer. checkAccessibilityPermission reads
 * two QSettings values and resets both when trust is found. Otherwise it shows the dialog while
 * the stored count is 0 or 1, raising the count after each showing. The runner's answer can set
 * the do-not-show flag, or ask the platform for trust again.
 */
#include "app/AccessibilityPrompt.h"

#include "core/Log.h"
#include "platform/Accessibility.h"
#include "views/components/ModalLoop.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <memory>

namespace {

// Both keys persist across runs, so the limit on showings spans restarts.
const QString kCountKey = QStringLiteral("accessibilityPromptCount");
const QString kDontShowKey = QStringLiteral("dontShowAccessibilityPrompt");

void logCheck(const QString &text)
{
    zlog(u"AppDelegate", QStringLiteral("checkAccessibilityPermission - ") + text);
}

void logDialog(const QString &text)
{
    zlog(u"AppDelegate", QStringLiteral("showAccessibilityPermissionDialog - ") + text);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

AccessibilityPrompt::AccessibilityPrompt(Accessibility &accessibility)
    : m_accessibility(accessibility)
    , m_runDialog(&AccessibilityPrompt::runDialog)
{
}

QString AccessibilityPrompt::messageText()
{
    return QStringLiteral("需要辅助功能权限");
}

QString AccessibilityPrompt::informativeText()
{
    // Empty strings become blank lines once joined with '\n'; createDialog sets plain text, so the
    // bullets and symbols are shown literally.
    return QStringList{QStringLiteral("Zelmio 需要辅助功能权限才能实现以下功能："),
                       QString(),
                       QStringLiteral("• 点击剪贴板项目后自动粘贴"),
                       QStringLiteral("• 全局快捷键 (⌘⇧V)"),
                       QString(),
                       QStringLiteral("请在系统设置中启用 Zelmio 的辅助功能权限。"),
                       QString(),
                       QStringLiteral("💡 如果已授权但仍看到此提示，请在辅助功能列表中删除 Zelmio 后重新添加。")}
        .join(QLatin1Char('\n'));
}

void AccessibilityPrompt::checkAccessibilityPermission()
{
    QSettings settings;
    logCheck(QStringLiteral("checking AXIsProcessTrusted"));
    const bool trusted = m_accessibility.isTrusted();
    logCheck(QStringLiteral("trusted: ") + boolText(trusted));
    // Resetting both values when trust is found lets the prompt appear again, up to twice, if the
    // permission is later withdrawn.
    if (trusted) {
        settings.setValue(kCountKey, 0);
        settings.setValue(kDontShowKey, false);
        logCheck(QStringLiteral("already trusted, reset prompt count"));
        return;
    }

    const bool dontShow = settings.value(kDontShowKey, false).toBool();
    logCheck(QStringLiteral("dontShow: ") + boolText(dontShow));
    if (dontShow) {
        logCheck(QStringLiteral("user chose not to show"));
        return;
    }

    const int count = settings.value(kCountKey, 0).toInt();
    // Count 0 shows and stores 1; count 1 shows and stores 2; count 2 stops here, so the dialog
    // appears at most twice.
    if (count > 1) {
        logCheck(QStringLiteral("max prompts reached (%1)").arg(count));
        return;
    }
    logCheck(QStringLiteral("showing dialog (count: %1)").arg(count));
    showAccessibilityPermissionDialog();
    // Raised after the dialog returns, whatever the answer, so closing it without choosing still
    // uses up one showing.
    QSettings().setValue(kCountKey, count + 1);
    logCheck(QStringLiteral("done"));
}

QMessageBox *AccessibilityPrompt::createDialog()
{
    // Returned unowned; runDialog wraps it in a unique_ptr.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Zelmio"), messageText());
    box->setInformativeText(informativeText());
    box->setTextFormat(Qt::PlainText);
    auto *openButton = box->addButton(QStringLiteral("打开系统设置"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("稍后再说"), QMessageBox::RejectRole);
    box->setDefaultButton(openButton);
    // The message box takes the checkbox; runDialog reads its state after the loop ends.
    box->setCheckBox(new QCheckBox(QStringLiteral("不再显示此提示")));
    // Kept above other windows so the prompt, shown from a timer after sign-in, is not hidden
    // behind them.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

AccessibilityPrompt::Answer AccessibilityPrompt::runDialog()
{
    std::unique_ptr<QMessageBox> box(createDialog());
    // Any close (a button, Escape, the window's close) ends the loop this dialog runs in.
    QObject::connect(box.get(), &QMessageBox::finished, box.get(), [] { ModalLoop::stop(); });
    ModalLoop::run(box.get());
    // clickedButton() can be null when the box is closed without a button; that is read as not
    // opening settings.
    QAbstractButton *clicked = box->clickedButton();
    const bool openSettings = clicked && box->buttonRole(clicked) == QMessageBox::AcceptRole;
    // The checkbox is read however the box was closed, so the do-not-show choice is kept even on
    // the second button.
    return Answer{openSettings, box->checkBox()->isChecked()};
}

void AccessibilityPrompt::showAccessibilityPermissionDialog()
{
    logDialog(QStringLiteral("creating alert"));
    logDialog(QStringLiteral("running modal"));
    // The runner is runDialog unless setDialogRunner replaced it.
    const Answer answer = m_runDialog();
    logDialog(QStringLiteral("modal returned: ") + (answer.openSettings ? QStringLiteral("1000") : QStringLiteral("1001")));

    // Stored independently of which button was chosen.
    if (answer.dontShowAgain)
        QSettings().setValue(kDontShowKey, true);
    if (answer.openSettings) {
        logDialog(QStringLiteral("opening settings"));
        openAccessibilitySettings();
    }
    logDialog(QStringLiteral("done"));
}

// There is no settings page for this permission on X11 (any client may type through XTEST once
// the server offers it): asking for trust again is all there is to do.
void AccessibilityPrompt::openAccessibilitySettings()
{
    m_accessibility.requestTrust();
}
