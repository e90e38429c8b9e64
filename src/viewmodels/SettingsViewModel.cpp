/*
 * Holds the settings window's values and turns each switch into a write. load() fills every field
 * from the settings file, the theme object and the auth service, then emits changed() once. Each
 * switch setter returns early on an unchanged value, updates its field, emits changed() and only
 * then writes. The three stored switches go through saveSettings(), which rewrites just their
 * three fields, while the dark-mode switch writes only to the theme object's property. Signing out
 * is left to a handler set from outside.
 */
#include "viewmodels/SettingsViewModel.h"

#include "core/AppConfig.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/UrlOpener.h"
#include "services/AuthService.h"
#include "services/SettingsManager.h"
#include "services/UpdateService.h"

#include <QUrl>

namespace {

// Read in load() and written in setDarkMode(); an object without this property reads as false,
// since an invalid QVariant converts to false.
constexpr const char *kDarkModeProperty = "isDarkMode";

} // namespace

// The version starts as the fallback and is replaced by currentVersion() in load(); the other
// fields keep the header's defaults until then.
SettingsViewModel::SettingsViewModel(SettingsManager &settings, AuthService &auth, QObject &theme,
                                     const AppConfig &config, UrlOpener &opener, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_auth(auth)
    , m_theme(theme)
    , m_config(config)
    , m_opener(opener)
    , m_version(UpdateService::fallbackVersion())
{
}

QString SettingsViewModel::supportEmail() const
{
    return m_config.supportEmail();
}

void SettingsViewModel::load()
{
    const AppSettings settings = m_settings.load();
    m_autoStart = settings.launchAtLogin;
    m_hideAfterPaste = settings.hideAfterPaste;
    m_currentHotkey = settings.hotkey;
    m_alwaysOnTop = settings.alwaysOnTop;
    // Taken from the live theme object rather than from AppSettings, so the switch matches the
    // theme in use.
    m_isDarkMode = m_theme.property(kDarkModeProperty).toBool();
    m_deviceId = m_auth.getDeviceId();
    m_version = UpdateService::currentVersion();
    // Without a saved e-mail the held one is kept, so a later load() never clears it.
    if (const auto email = m_auth.getSavedEmail()) {
        m_email = *email;
        zlog(u"Settings", QStringLiteral("Using saved email: ") + *email);
    }
    Q_EMIT changed();
}

void SettingsViewModel::setAutoStart(bool autoStart)
{
    if (autoStart == m_autoStart)
        return;
    m_autoStart = autoStart;
    Q_EMIT changed();
    // Launch-at-login has its own call on top of the file write that follows.
    m_settings.setLaunchAtLogin(autoStart);
    saveSettings(false);
}

void SettingsViewModel::setHideAfterPaste(bool hideAfterPaste)
{
    if (hideAfterPaste == m_hideAfterPaste)
        return;
    m_hideAfterPaste = hideAfterPaste;
    Q_EMIT changed();
    saveSettings(false);
}

void SettingsViewModel::setAlwaysOnTop(bool alwaysOnTop)
{
    if (alwaysOnTop == m_alwaysOnTop)
        return;
    m_alwaysOnTop = alwaysOnTop;
    Q_EMIT changed();
    // Only this switch passes true, so it is the only one announced to the popup.
    saveSettings(true);
}

void SettingsViewModel::setDarkMode(bool isDarkMode)
{
    if (isDarkMode == m_isDarkMode)
        return;
    m_isDarkMode = isDarkMode;
    Q_EMIT changed();
    m_theme.setProperty(kDarkModeProperty, isDarkMode);
}

void SettingsViewModel::setCurrentHotkey(const QString &hotkey)
{
    // Unlike the switches there is no equality check: the same text still emits changed(), and
    // nothing is stored.
    m_currentHotkey = hotkey;
    Q_EMIT changed();
}

void SettingsViewModel::saveSettings(bool announceAlwaysOnTop)
{
    // The hotkey, the stored theme flag and the sidebar stay as the file has them.
    m_settings.update([this](AppSettings &settings) {
        settings.hideAfterPaste = m_hideAfterPaste;
        settings.launchAtLogin = m_autoStart;
        settings.alwaysOnTop = m_alwaysOnTop;
    });
    if (announceAlwaysOnTop)
        Q_EMIT Notifications::shared().alwaysOnTopChanged(m_alwaysOnTop);
}

void SettingsViewModel::clearCache()
{
    m_settings.clearCache();
}

void SettingsViewModel::openSupportEmail()
{
    // StrictMode makes an address with characters that tolerant parsing would repair invalid, so
    // such an address opens nothing.
    const QUrl url(QStringLiteral("mailto:") + supportEmail(), QUrl::StrictMode);
    // The opener is looked up now: tests put in one of their own for a while.
    if (url.isValid())
        m_opener.open(url);
}

void SettingsViewModel::setOnLogout(std::function<void()> handler)
{
    m_onLogout = std::move(handler);
}

void SettingsViewModel::logout()
{
    // With no handler set, logout does nothing.
    if (m_onLogout)
        m_onLogout();
}
