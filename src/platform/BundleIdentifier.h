#pragma once

#include <QString>

// The application's one identifier on this desktop: the keychain service of the session token,
// the names of the .desktop and autostart files and of the single-instance socket.
namespace BundleIdentifier {

inline QString value()
{
    return QStringLiteral("app.zelmio.Zelmio");
}

} // namespace BundleIdentifier
