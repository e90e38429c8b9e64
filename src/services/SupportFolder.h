#pragma once

#include <QString>

// The one folder that holds every local file: "<GenericDataLocation>/Zelmio".
// Every call re-creates it (mode 0700) when it has gone missing; a failure is ignored and the
// path is returned all the same, so the caller's own read or write fails and takes its fallback.
namespace SupportFolder {

QString path();

// path() + "/" + name, for a file or folder directly inside the support folder.
QString file(const QString &name);

// The "Images" folder, which holds each captured picture as "<local id>.png".
QString imagesFolder();

// Creates `folder` (and missing parents) owner-only; returns whether it exists afterwards.
bool ensurePrivateFolder(const QString &folder);

} // namespace SupportFolder
