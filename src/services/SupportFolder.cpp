/*
 * Builds every support-folder path from the user's generic data location, and makes each folder
 * owner-only on the way.
 */
#include "services/SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SupportFolder {

bool ensurePrivateFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    // Also applied to a folder that already exists, so a looser mode is tightened; the result is
    // not checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QLatin1String("/Zelmio");
    ensurePrivateFolder(folder);
    return folder;
}

QString file(const QString &name)
{
    return path() + QLatin1Char('/') + name;
}

QString imagesFolder()
{
    return file(QStringLiteral("Images"));
}

} // namespace SupportFolder
