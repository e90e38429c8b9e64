// MainViewModel: live events, captured entries and upload outcomes. Each handler runs on a later
// turn of the main loop than the notification's post, and finishes without waiting.
#include "viewmodels/MainViewModel.h"

#include "services/AppServices.h"

#include "core/Log.h"
#include "models/DisplayImageData.h"
#include "services/SupportFolder.h"
#include "viewmodels/BackgroundTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxLoggedKindLength = 40;

// "<kind> (<n> bytes)": the event's kind ("event", else "type") and the message's size.
QString unknownEventSummary(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    QString kind;
    for (const auto key : {"event"_L1, "type"_L1}) {
        if (json.value(key).isString()) {
            kind = json.value(key).toString();
            break;
        }
    }
    if (kind.size() > kMaxLoggedKindLength)
        kind = kind.left(kMaxLoggedKindLength) + u"…"_s;
    return Log::escaped(kind) + u" ("_s + QString::number(bytes.size()) + u" bytes)"_s;
}

} // namespace

void MainViewModel::handleWebSocketEvent(const WebSocketEvent &event)
{
    switch (event.kind) {
    case WebSocketEvent::Kind::NewItem:
        insertLiveItem(event.entry);
        break;
    case WebSocketEvent::Kind::UpdateItem: {
        const std::optional<QString> content = event.entry.content;
        if (m_items->updateById(event.entry.id, [&content](ClipboardEntry &row) { row.content = content; }))
            Log::tagged(u"WebSocket", u"Item content updated: "_s + Log::escaped(event.entry.id));
        break;
    }
    case WebSocketEvent::Kind::DeleteItem:
        m_items->removeAllWithId(event.itemId);
        Log::tagged(u"WebSocket", u"Item deleted: "_s + Log::escaped(event.itemId));
        break;
    case WebSocketEvent::Kind::Unknown:
        // The raw message may hold clipboard text: only its kind and size are written.
        Log::tagged(u"WebSocket", u"Unknown event: "_s + unknownEventSummary(event.text));
        break;
    case WebSocketEvent::Kind::Sync: {
        const QPointer<MainViewModel> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                BackgroundTask::start(self->loadData(), u"loadData"_s);
        }, Qt::QueuedConnection);
        break;
    }
    }
}

void MainViewModel::insertLiveItem(ClipboardEntry entry)
{
    if (m_selectedCategory != QLatin1String("all")) {
        Log::tagged(u"WebSocket", u"当前不在 all 视图，跳过新条目: "_s + Log::escaped(entry.id));
        return;
    }
    if (m_items->contains(entry.id))
        return;
    entry.initializeImageState();
    m_items->insertAt(0, entry);
    Log::tagged(u"WebSocket", u"New item inserted: "_s + Log::escaped(entry.id));
    if (wantsOriginal(entry))
        startOriginalDownload(entry);
}

void MainViewModel::handleNewClipboardEntry(const ClipboardEntry &entry)
{
    if (m_selectedCategory != QLatin1String("all") || m_items->contains(entry.id))
        return;
    // As the watcher made it: an image's display data is the path of its stored PNG.
    m_items->insertAt(0, entry);
}

void MainViewModel::handleUploadCompleted(const QString &localId,
                                          const std::optional<ClipboardEntry> &serverEntry)
{
    if (localId.isEmpty())
        return;
    zlog(u"MainVM", u"Upload completed for: "_s + Log::escaped(localId));
    // Only the flags and the id: the row keeps its own content, dates and local image.
    m_items->updateById(localId, [this, &serverEntry](ClipboardEntry &row) {
        // A later page names the picture by the service's path, fetched while its card says
        // "Downloading...": a copy meanwhile takes the file this capture is in.
        if (serverEntry && !serverEntry->id.isEmpty() && row.displayImageData
            && DisplayImageData::fileInside(*row.displayImageData, SupportFolder::path()))
            m_captureFiles.insert(serverEntry->id, *row.displayImageData);
        row.isUploading = false;
        row.uploadFailed = false;
        if (serverEntry && !serverEntry->id.isEmpty())
            row.id = serverEntry->id;
    });
}

void MainViewModel::handleUploadFailed(const QString &localId)
{
    if (localId.isEmpty())
        return;
    zlog(u"MainVM", u"Upload failed for: "_s + Log::escaped(localId));
    m_items->updateById(localId, [](ClipboardEntry &row) {
        row.isUploading = false;
        row.uploadFailed = true;
    });
}
