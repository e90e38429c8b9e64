#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small-file I/O shared by every local store.
namespace LocalFile {

// Writes the whole file atomically (QSaveFile, no direct-write fallback), owner read/write only.
// Returns false and leaves the old file in place when anything fails; `error`, when given, then
// receives the reason.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The file's bytes, or nullopt when it is missing or unreadable; `error`, when given, then
// receives the reason.
std::optional<QByteArray> read(const QString &path, QString *error = nullptr);

// The file as UTF-8 text trimmed of white space and line breaks; nullopt when missing,
// unreadable or not valid UTF-8. A file holding only white space gives the empty text.
std::optional<QString> readTrimmedText(const QString &path);

} // namespace LocalFile
