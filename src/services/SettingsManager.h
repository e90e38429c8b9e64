#pragma once

#include "models/AppSettings.h"

#include <QString>

#include <functional>

// Names the support folder for the components that keep "settings.json", and carries the
// settings file's two rules: read (any failure gives the defaults, silently) and rewrite
// (read, change only the caller's own fields, write the whole record; failures ignored).
class SettingsManager final
{
public:
    static SettingsManager &shared();

    QString zelmioDir() const;
    QString settingsFilePath() const;
    QString imagesDir() const;

    // The read rule.
    AppSettings load() const;
    // Writes the whole record; returns whether it reached the disk (callers may ignore it).
    bool save(const AppSettings &settings) const;
    // The rewrite rule: load, let `change` set the caller's fields, save.
    AppSettings update(const std::function<void(AppSettings &)> &change) const;

private:
    SettingsManager();
};
