#pragma once

#include "services/DraftManager.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "support/TestServices.h"

#include <QFile>

namespace TestSupport {

// The files that hold the user's data, for the suites that damage them.
enum class StoreFile { Drafts, Settings, FirstPageCache };

inline QString storeFilePath(StoreFile store)
{
    AppServices &app = services();
    switch (store) {
    case StoreFile::Drafts:
        return app.drafts().filePath();
    case StoreFile::Settings:
        return app.settings().settingsFilePath();
    case StoreFile::FirstPageCache:
        return app.localCache().filePath();
    }
    return {};
}

// A file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace TestSupport
