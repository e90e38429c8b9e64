#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small-file I/O shared by every local store.
namespace LocalFile {

// Writes the whole file atomically (QSaveFile, no direct-write fallback), owner read/write only.
// Returns false and leaves the old file in place when anything fails, the write or its flush
// included (a full disk); the failure is noted on standard error, and `error`, when given,
// receives the reason.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The file's bytes, or nullopt when it is missing or unreadable; `error`, when given, then
// receives the reason.
std::optional<QByteArray> read(const QString &path, QString *error = nullptr);

// The file as UTF-8 text trimmed of white space and line breaks; nullopt when missing,
// unreadable or not valid UTF-8. A file holding only white space gives the empty text.
std::optional<QString> readTrimmedText(const QString &path);

// Renames a file that cannot be read to "<path>.unreadable-<UTC time>", so that nothing written
// to `path` afterwards replaces what it held, and notes it on standard error with `why`. Returns
// the new name; nullopt when `path` is no regular file or the rename failed.
std::optional<QString> moveAside(const QString &path, const QString &why);

} // namespace LocalFile
