#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

// The background uploads of captured items. Each task holds copies of what it sends and refers
// back to nothing. Outcomes, for texts and images alike:
//   stored           -> "uploadCompleted" with the local id and the service's entry
//   already stored   -> "uploadCompleted" with the local id only
//   any other error  -> the entry is saved as a draft, then "uploadFailed" with the local id
namespace CaptureUpload {

// The watcher's default: reads the device identifier, then starts the text task (no image
// bytes) or the image task.
void start(const ClipboardEntry &entry, const QByteArray &pngData);

QCoro::Task<> uploadText(QString text, ClipboardEntry entry, QString deviceId);
QCoro::Task<> uploadImage(ClipboardEntry entry, QByteArray pngData, QString deviceId);

} // namespace CaptureUpload
