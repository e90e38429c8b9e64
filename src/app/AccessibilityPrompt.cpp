#include "app/AccessibilityPrompt.h"

#include "app/Log.h"
#include "app/ModalLoop.h"
#include "platform/Accessibility.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

const QString kCountKey = QStringLiteral("accessibilityPromptCount");
const QString kDontShowKey = QStringLiteral("dontShowAccessibilityPrompt");
const QString kSettingsPage =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

std::optional<AccessibilityPrompt::Answer> &nextAnswer()
{
    static std::optional<AccessibilityPrompt::Answer> answer;
    return answer;
}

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

AccessibilityPrompt::AccessibilityPrompt(Accessibility &accessibility, UrlOpenerFunction openUrl)
    : m_accessibility(accessibility)
    , m_openUrl(std::move(openUrl))
{
}

void AccessibilityPrompt::setNextAnswer(std::optional<Answer> answer)
{
    nextAnswer() = answer;
}

QString AccessibilityPrompt::messageText()
{
    return QStringLiteral("需要辅助功能权限");
}

QString AccessibilityPrompt::informativeText()
{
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
    if (count > 1) {
        logCheck(QStringLiteral("max prompts reached (%1)").arg(count));
        return;
    }
    logCheck(QStringLiteral("showing dialog (count: %1)").arg(count));
    showAccessibilityPermissionDialog();
    QSettings().setValue(kCountKey, count + 1);
    logCheck(QStringLiteral("done"));
}

void AccessibilityPrompt::showAccessibilityPermissionDialog()
{
    logDialog(QStringLiteral("creating alert"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelmio"), messageText());
    box.setInformativeText(informativeText());
    box.setTextFormat(Qt::PlainText);
    auto *openButton = box.addButton(QStringLiteral("打开系统设置"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("稍后再说"), QMessageBox::RejectRole);
    box.setDefaultButton(openButton);
    auto *checkbox = new QCheckBox(QStringLiteral("不再显示此提示"));
    box.setCheckBox(checkbox);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    logDialog(QStringLiteral("running modal"));
    bool firstButton = false;
    if (const auto answer = std::exchange(nextAnswer(), std::nullopt)) {
        firstButton = answer->openSettings;
        checkbox->setChecked(answer->dontShowAgain);
    } else {
        QObject::connect(&box, &QMessageBox::finished, &box, [] { ModalLoop::stop(); });
        ModalLoop::run(&box);
        firstButton = box.clickedButton() == openButton;
    }
    logDialog(QStringLiteral("modal returned: ") + (firstButton ? QStringLiteral("1000") : QStringLiteral("1001")));

    if (checkbox->isChecked())
        QSettings().setValue(kDontShowKey, true);
    if (firstButton) {
        logDialog(QStringLiteral("opening settings"));
        openAccessibilitySettings();
    }
    logDialog(QStringLiteral("done"));
}

void AccessibilityPrompt::openAccessibilitySettings()
{
    const QUrl page(kSettingsPage);
    if (page.isValid() && m_openUrl)
        m_openUrl(page);
    m_accessibility.requestTrust();
}
