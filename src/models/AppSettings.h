#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The user's preferences, as kept in "settings.json". A fresh record holds the defaults.
struct AppSettings
{
    QString hotkey = QStringLiteral("Command + Shift + V");
    bool hideAfterPaste = true;
    bool launchAtLogin = false;
    bool darkMode = true; // carried from file to file only; the theme keeps its own flag
    bool sidebarVisible = true;
    bool alwaysOnTop = true;

    // Strict: all six keys are required with their types. Throws DecodingError.
    static AppSettings fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};
