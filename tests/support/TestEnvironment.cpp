/*
 * Gives the test process a private home: the constructor creates HOME and the XDG data, config,
 * cache and runtime folders under one temporary folder and exports them, and the static helpers
 * read the CI flag and choose the screenshot folder.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

TestEnvironment::TestEnvironment()
{
    const QString root = m_root.path();
    const struct { const char *variable; const char *folder; } folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto &[variable, folder] : folders) {
        const QString path = root + QLatin1String(folder);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    // Owner-only access, the mode XDG asks of a runtime directory.
    QFile::setPermissions(root + QLatin1String("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Service addresses come from the tests themselves (the in-process dev service).
    qunsetenv("ZELMIO_API_BASE_URL");
    qunsetenv("ZELMIO_WS_URL");
}

bool TestEnvironment::isCi()
{
    // Only the exact string "true" counts; "1" or "yes" leave it false.
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

QString TestEnvironment::screenshotDir()
{
    QString dir = qEnvironmentVariable("ZELMIO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QLatin1String("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestSupport
