#pragma once

#include <QString>

#include <optional>

// Starting at login through the desktop's XDG autostart folder: the entry
// "$XDG_CONFIG_HOME/autostart/app.zelmio.Zelmio.desktop" exists exactly while it is on.
namespace LoginItem {

QString entryPath();

// Writes or removes the entry. Returns why that failed, or nothing.
std::optional<QString> setEnabled(bool enabled, const QString &executable);

// The entry's "Exec" value that starts `executable` with no arguments, quoted and escaped by
// the Desktop Entry rules (so spaces, quotes, backslashes, "$" and "%" reach the program as
// they are in its path).
QString execValue(const QString &executable);

} // namespace LoginItem
