/*
 * Maps the settings record to and from its JSON object under snake_case keys. Reading is strict
 * through JsonReader, and writing always emits all six keys.
 */
#include "models/AppSettings.h"

#include "models/JsonReader.h"

AppSettings AppSettings::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("AppSettings")));
    // This starts from the defaults, but every field is then overwritten, because each key is
    // required.
    AppSettings settings;
    settings.hotkey = reader.requiredString(QStringLiteral("hotkey"));
    settings.hideAfterPaste = reader.requiredBool(QStringLiteral("hide_after_paste"));
    settings.launchAtLogin = reader.requiredBool(QStringLiteral("launch_at_login"));
    settings.darkMode = reader.requiredBool(QStringLiteral("dark_mode"));
    settings.sidebarVisible = reader.requiredBool(QStringLiteral("sidebar_visible"));
    settings.alwaysOnTop = reader.requiredBool(QStringLiteral("always_on_top"));
    return settings;
}

QJsonObject AppSettings::toJson() const
{
    // The keys match fromJson exactly, so toJson followed by fromJson gives back an equal record.
    return {{QStringLiteral("hotkey"), hotkey},
            {QStringLiteral("hide_after_paste"), hideAfterPaste},
            {QStringLiteral("launch_at_login"), launchAtLogin},
            {QStringLiteral("dark_mode"), darkMode},
            {QStringLiteral("sidebar_visible"), sidebarVisible},
            {QStringLiteral("always_on_top"), alwaysOnTop}};
}
