#pragma once

#include <QObject>

// The one theme switch of the application: dark (the default) or light.
//
// Read once from QSettings "isDarkMode" when first used; a missing key, or one that holds no
// Boolean, means dark. Every assignment - also of the value it already has - emits
// isDarkModeChanged (the shared instance puts the theme on the application: every widget
// redraws), then stores the flag under "isDarkMode", then posts Notifications::themeChanged.
// The settings file's `darkMode` field has nothing to do with it.
class ThemeManager final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDarkMode READ isDarkMode WRITE setIsDarkMode NOTIFY isDarkModeChanged)

public:
    static constexpr const char *kSettingsKey = "isDarkMode";

    static ThemeManager &shared();

    // Reads the stored flag. The application uses shared(); tests make their own to check how
    // a stored value is read.
    explicit ThemeManager(QObject *parent = nullptr);

    bool isDarkMode() const { return m_isDarkMode; }
    void setIsDarkMode(bool isDarkMode);

Q_SIGNALS:
    void isDarkModeChanged(bool isDarkMode);

private:
    bool m_isDarkMode = true;
};
