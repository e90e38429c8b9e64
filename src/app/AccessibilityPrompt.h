#pragma once

#include <QUrl>

#include <functional>
#include <optional>

class Accessibility;

// Asks the user for the permission the paste keystroke needs, at most twice until it is found
// granted, unless the user asked not to be asked again. The counters live in QSettings
// ("accessibilityPromptCount", "dontShowAccessibilityPrompt").
class AccessibilityPrompt final
{
public:
    using UrlOpenerFunction = std::function<void(const QUrl &)>;

    AccessibilityPrompt(Accessibility &accessibility, UrlOpenerFunction openUrl);

    void checkAccessibilityPermission();

    // Tests answer the dialog instead of a person: the next dialog closes at once with this
    // answer (first button or not, checkbox ticked or not).
    struct Answer
    {
        bool openSettings = false;
        bool dontShowAgain = false;
    };
    static void setNextAnswer(std::optional<Answer> answer);

    static QString messageText();
    static QString informativeText();

private:
    void showAccessibilityPermissionDialog();
    void openAccessibilitySettings();

    Accessibility &m_accessibility;
    UrlOpenerFunction m_openUrl;
};
