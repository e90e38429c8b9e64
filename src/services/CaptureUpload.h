#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

// The background uploads of captured items. Each task holds copies of what it sends and refers
// back to nothing but the services it sends through. Outcomes, for texts and images alike:
//   stored           -> "uploadCompleted" with the local id and the service's entry
//   already stored   -> "uploadCompleted" with the local id only
//   any other error  -> the entry is saved as a draft, then "uploadFailed" with the local id
class APIService;
class AuthService;
class DraftManager;

namespace CaptureUpload {

// What an upload sends through and keeps its drafts in; they outlive every upload.
struct Services
{
    APIService *api = nullptr;
    AuthService *auth = nullptr;
    DraftManager *drafts = nullptr;
};

// The watcher's default: reads the device identifier, then starts the text task (no image
// bytes) or the image task.
void start(Services services, const ClipboardEntry &entry, const QByteArray &pngData);

QCoro::Task<> uploadText(Services services, QString text, ClipboardEntry entry, QString deviceId);
QCoro::Task<> uploadImage(Services services, ClipboardEntry entry, QByteArray pngData, QString deviceId);

} // namespace CaptureUpload
