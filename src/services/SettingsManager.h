#pragma once

#include "models/AppSettings.h"

#include <QString>

#include <functional>

// Names the support folder for the components that keep "settings.json", and carries the
// settings file's two rules: read (any failure gives the defaults, silently) and rewrite
// (read, change only the caller's own fields, write the whole record; failures ignored).
// Also empties the local caches and turns starting at login on or off.
class DraftManager;

class SettingsManager final
{
public:
    explicit SettingsManager(DraftManager &drafts);

    QString zelmioDir() const;
    QString settingsFilePath() const;
    QString imagesDir() const;

    // The read rule.
    AppSettings load() const;
    // Writes the whole record; returns whether it reached the disk (callers may ignore it).
    bool save(const AppSettings &settings) const;
    // The rewrite rule: load, let `change` set the caller's fields, save.
    AppSettings update(const std::function<void(AppSettings &)> &change) const;

    // Starts the program at login or stops doing so. Never fails to the caller: a failure is
    // logged, and the system is never asked back (the settings window shows the stored flag).
    void setLaunchAtLogin(bool enabled) const;
    // The program the login item starts: the running one unless set (an installer wrapper, or
    // a test, names another).
    void setLaunchExecutable(const QString &path) { m_launchExecutable = path; }

    // "Clear Cache": empties the captured images and the drafts. Settings, the first-page
    // cache, the full-size image cache, the e-mail address, the device id and the session stay.
    void clearCache() const;

private:
    DraftManager &m_drafts;
    QString m_launchExecutable;
};
