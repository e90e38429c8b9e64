#pragma once

#include <QString>

#include <functional>

class Accessibility;
class QMessageBox;

// Asks the user for the permission the paste keystroke needs, at most twice until it is found
// granted, unless the user asked not to be asked again. The counters live in QSettings
// ("accessibilityPromptCount", "dontShowAccessibilityPrompt").
class AccessibilityPrompt final
{
public:
    // How the user closed the permission dialog.
    struct Answer
    {
        bool openSettings = false;  // the first button ("打开系统设置")
        bool dontShowAgain = false; // the checkbox was ticked
    };
    // Shows the dialog and returns once it is answered. The application's runner is
    // runDialog(); tests install one that answers at once.
    using Runner = std::function<Answer()>;

    explicit AccessibilityPrompt(Accessibility &accessibility);

    void checkAccessibilityPermission();
    void setDialogRunner(Runner runner) { m_runDialog = std::move(runner); }

    // The permission dialog, not yet shown: a warning with the two buttons (the first the
    // default) and the do-not-show-again checkbox.
    static QMessageBox *createDialog();
    // Shows the dialog in the application's modal loop until one of its buttons (or Escape,
    // which counts as the second) closes it.
    static Answer runDialog();

    static QString messageText();
    static QString informativeText();

private:
    void showAccessibilityPermissionDialog();
    void openAccessibilitySettings();

    Accessibility &m_accessibility;
    Runner m_runDialog;
};
