#pragma once

#include "services/SettingsManager.h"
#include "support/TestServices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace TestSupport {

// The settings file as it stands on disk; empty when there is none.
inline QJsonObject readSettingsFile()
{
    QFile file(TestSupport::services().settings().settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Where launch-at-login puts the desktop's autostart entry.
inline QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/app.zelmio.Zelmio.desktop");
}

} // namespace TestSupport
