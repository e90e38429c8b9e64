#include "services/SettingsManager.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "models/DecodingError.h"
#include "models/JsonReader.h"
#include "platform/LoginItem.h"
#include "services/DraftManager.h"
#include "services/SupportFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>


SettingsManager::SettingsManager(DraftManager &drafts)
    : m_drafts(drafts)
{
    SupportFolder::ensurePrivateFolder(imagesDir());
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
    return SupportFolder::imagesFolder();
}

AppSettings SettingsManager::load() const
{
    // A file that cannot be read gives the defaults; it is moved aside first, so that the next
    // save does not replace the user's settings without a trace.
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return {};
    QString readError;
    const auto bytes = LocalFile::read(path, &readError);
    if (!bytes) {
        LocalFile::moveAside(path, readError);
        return {};
    }
    try {
        return AppSettings::fromJson(JsonReader::parse(*bytes));
    } catch (const DecodingError &error) {
        LocalFile::moveAside(path, error.message());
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

void SettingsManager::setLaunchAtLogin(bool enabled) const
{
    const QString executable =
        m_launchExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : m_launchExecutable;
    if (const auto error = LoginItem::setEnabled(enabled, executable))
        Log::line(u"Failed to set launch at login: " % *error);
}

void SettingsManager::clearCache() const
{
    // Errors are ignored: a folder that cannot be removed keeps its files, nothing else to do.
    // Made again owner-only, like everything in the support folder: it holds what was copied.
    QDir(imagesDir()).removeRecursively();
    SupportFolder::ensurePrivateFolder(imagesDir());
    m_drafts.clearAllDrafts();
}
