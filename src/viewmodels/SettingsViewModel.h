#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppConfig;
class AuthService;
class SettingsManager;
class UrlOpener;

// The settings window's state: the signed-in e-mail, the shortcut, the four switches, the device
// identifier and the version; and what its rows do: store a switch, clear the cache, open the
// support mail, sign out.
//
// load() takes every value from where it is kept without storing anything. A switch's setter
// stores only a value that differs from the one held: showing the stored values never writes
// them back. Every change emits changed(); the view redraws from the getters.
class SettingsViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString currentHotkey READ currentHotkey WRITE setCurrentHotkey NOTIFY changed)
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY changed)
    Q_PROPERTY(bool hideAfterPaste READ hideAfterPaste WRITE setHideAfterPaste NOTIFY changed)
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop WRITE setAlwaysOnTop NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode WRITE setDarkMode NOTIFY changed)

public:
    // `theme` is the application's theme switch (ThemeManager): any object with a Boolean
    // "isDarkMode" property will do, so the view model needs nothing from the views' layer.
    SettingsViewModel(SettingsManager &settings, AuthService &auth, QObject &theme, const AppConfig &config,
                      UrlOpener &opener, QObject *parent = nullptr);

    QString email() const { return m_email; }
    QString deviceId() const { return m_deviceId; }
    QString version() const { return m_version; }
    QString currentHotkey() const { return m_currentHotkey; }
    bool autoStart() const { return m_autoStart; }
    bool hideAfterPaste() const { return m_hideAfterPaste; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    bool isDarkMode() const { return m_isDarkMode; }
    // Empty in a build without a support address.
    QString supportEmail() const;

    void load();

    // Launch-at-login is registered with the desktop and stored; each switch stores its value
    // with the others in the settings file, which keeps the hotkey, its theme flag and the
    // sidebar as they are; always-on-top is also announced to the popup; the theme switch
    // changes the application's theme, which stores itself.
    void setAutoStart(bool autoStart);
    void setHideAfterPaste(bool hideAfterPaste);
    void setAlwaysOnTop(bool alwaysOnTop);
    void setDarkMode(bool isDarkMode);
    // What the hotkey window chose (it stores and registers the choice itself).
    void setCurrentHotkey(const QString &hotkey);

    void clearCache();
    // A "mailto:" link to the support address, when it makes a valid one.
    void openSupportEmail();

    // Run by logout(); replaces the previous handler.
    void setOnLogout(std::function<void()> handler);
    void logout();

Q_SIGNALS:
    void changed();

private:
    void saveSettings(bool announceAlwaysOnTop);

    SettingsManager &m_settings;
    AuthService &m_auth;
    QObject &m_theme;
    const AppConfig &m_config;
    UrlOpener &m_opener;
    std::function<void()> m_onLogout;

    QString m_email;
    QString m_deviceId;
    QString m_version;
    QString m_currentHotkey = QStringLiteral("Command + Shift + V");
    bool m_autoStart = false;
    bool m_hideAfterPaste = true;
    bool m_alwaysOnTop = true;
    bool m_isDarkMode = true;
};
