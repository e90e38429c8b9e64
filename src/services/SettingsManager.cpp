#include "services/SettingsManager.h"

#include "models/DecodingError.h"
#include "models/JsonReader.h"
#include "services/LocalFile.h"
#include "services/SupportFolder.h"

#include <QDir>
#include <QJsonDocument>

SettingsManager &SettingsManager::shared()
{
    static SettingsManager manager;
    return manager;
}

SettingsManager::SettingsManager()
{
    QDir().mkpath(imagesDir());
}

QString SettingsManager::zelmioDir() const
{
    return SupportFolder::path();
}

QString SettingsManager::settingsFilePath() const
{
    return SupportFolder::file(QStringLiteral("settings.json"));
}

QString SettingsManager::imagesDir() const
{
    return SupportFolder::file(QStringLiteral("Images"));
}

AppSettings SettingsManager::load() const
{
    const auto bytes = LocalFile::read(settingsFilePath());
    if (!bytes)
        return {};
    try {
        return AppSettings::fromJson(JsonReader::parse(*bytes));
    } catch (const DecodingError &) {
        return {};
    }
}

bool SettingsManager::save(const AppSettings &settings) const
{
    return LocalFile::writeAtomically(settingsFilePath(),
                                      QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact));
}

AppSettings SettingsManager::update(const std::function<void(AppSettings &)> &change) const
{
    AppSettings settings = load();
    change(settings);
    save(settings);
    return settings;
}
