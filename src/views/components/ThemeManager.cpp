#include "views/components/ThemeManager.h"

#include "core/Notifications.h"
#include "views/components/Theme.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

// QSettings keeps a Boolean as the text "true"/"false" in its file; anything else that was
// stored under the key (a number, other text) counts as no value.
bool storedDarkMode()
{
    const QVariant value = QSettings().value(QLatin1String(ThemeManager::kSettingsKey));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"false")
            return false;
    }
    return true;
}

} // namespace

ThemeManager &ThemeManager::shared()
{
    static ThemeManager *instance = [] {
        auto *manager = new ThemeManager; // lives for the whole run
        // Connected before any view can observe the flag: the application has the new colours
        // before the first observer hears of the change.
        connect(manager, &ThemeManager::isDarkModeChanged, manager,
                [](bool isDarkMode) { Theme::applyToApplication(Theme::forDarkMode(isDarkMode)); });
        Theme::applyToApplication(Theme::forDarkMode(manager->isDarkMode()));
        return manager;
    }();
    return *instance;
}

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
    , m_isDarkMode(storedDarkMode())
{
}

void ThemeManager::setIsDarkMode(bool isDarkMode)
{
    // No equality guard: every assignment redraws, stores and announces.
    m_isDarkMode = isDarkMode;
    Q_EMIT isDarkModeChanged(m_isDarkMode);
    QSettings settings;
    settings.setValue(QLatin1String(kSettingsKey), m_isDarkMode);
    settings.sync();
    Q_EMIT Notifications::shared().themeChanged();
}
