#include "services/CaptureUpload.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/DraftManager.h"

#include <QFuture>

#include <exception>

namespace {

constexpr char16_t kTag[] = u"ClipboardWatcher";

enum class Outcome { Stored, Duplicate, Failed };

struct UploadResult {
    Outcome outcome = Outcome::Failed;
    std::optional<ClipboardEntry> serverEntry;
    QString errorDescription;
};

UploadResult failure(const QString &description)
{
    return {Outcome::Failed, std::nullopt, description};
}

// Sorts whatever the call threw into the three outcomes; nothing escapes.
UploadResult classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        if (apiError.kind() == APIError::Kind::Conflict)
            return {Outcome::Duplicate, std::nullopt, {}};
        return failure(apiError.description());
    } catch (const std::exception &other) {
        return failure(QString::fromUtf8(other.what()));
    } catch (...) {
        return failure(QStringLiteral("unknown error"));
    }
}

// A failed upload becomes a draft before anyone hears of the failure, so an observer that
// lists the drafts finds it; an image draft is written with its picture.
void keepAsDraft(DraftManager &drafts, ClipboardEntry entry, const QByteArray &pngData = {})
{
    entry.uploadFailed = true;
    entry.isUploading = false;
    drafts.saveDraft(entry, pngData);
}

// The upload has its answer: a failure is a draft by now (queued before), so the capture that
// was held on disk for a crash can go.
void settle(DraftManager &drafts, const ClipboardEntry &entry, const UploadResult &result,
            const QByteArray &pngData = {})
{
    if (result.outcome == Outcome::Failed)
        keepAsDraft(drafts, entry, pngData);
    drafts.releaseCapture(entry.id);
}

void report(const QString &localId, const UploadResult &result)
{
    switch (result.outcome) {
    case Outcome::Stored:
    case Outcome::Duplicate:
        Q_EMIT Notifications::shared().uploadCompleted(localId, result.serverEntry);
        break;
    case Outcome::Failed:
        Q_EMIT Notifications::shared().uploadFailed(localId);
        break;
    }
}

} // namespace

namespace CaptureUpload {

void start(Services services, const ClipboardEntry &entry, const QByteArray &pngData)
{
    const QString deviceId = services.auth->getDeviceId();
    // The upload starts once the capture is on disk, so that a crash during it loses nothing.
    services.drafts->holdCapture(entry).then(services.drafts, [services, entry, pngData, deviceId] {
        if (entry.contentType == QLatin1String("image"))
            uploadImage(services, entry, pngData, deviceId);
        else
            uploadText(services, entry.content.value_or(QString()), entry, deviceId);
    });
}

QCoro::Task<> uploadText(Services services, QString text, ClipboardEntry entry, QString deviceId)
{
    UploadResult result;
    std::exception_ptr error;
    try {
        result.serverEntry = co_await services.api->uploadTextItem(text, entry.contentType, deviceId,
                                                                          entry.createdAt);
        result.outcome = Outcome::Stored;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        result = classify(error);
    settle(*services.drafts, entry, result);
    report(entry.id, result);
}

QCoro::Task<> uploadImage(Services services, ClipboardEntry entry, QByteArray pngData, QString deviceId)
{
    UploadResult result;
    std::exception_ptr error;
    try {
        result.serverEntry = co_await services.api->uploadImageItem(pngData, deviceId, entry.createdAt);
        result.outcome = Outcome::Stored;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        result = classify(error);

    switch (result.outcome) {
    case Outcome::Stored:
        zlog(kTag, QLatin1String("Upload completed: ") + Log::escaped(entry.id));
        break;
    case Outcome::Duplicate:
        zlog(kTag, QLatin1String("Upload conflict (duplicate): ") + Log::escaped(entry.id));
        break;
    case Outcome::Failed:
        zlog(kTag, QLatin1String("Upload failed: ") + result.errorDescription);
        break;
    }
    // The bytes stay until here only for a draft whose picture file could not be written at capture.
    settle(*services.drafts, entry, result, pngData);
    pngData.clear();
    report(entry.id, result);
}

} // namespace CaptureUpload
