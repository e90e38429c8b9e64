// MainViewModel: the actions of the history cards, the alerts and the header.
#include "viewmodels/MainViewModel.h"

#include "services/AppServices.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/Pasteboard.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "models/PngEncoder.h"
#include "viewmodels/ClipboardPayload.h"
#include "viewmodels/ErrorText.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"MainVM";

// On a worker thread: the picture of the first source that decodes (display data texts in
// order, then the picture a card draws), with its PNG; nothing when none does.
ClipboardPayload preparedImagePayload(ClipboardEntry entry, QStringList sources, QImage shownPicture,
                                      QString supportFolder)
{
    for (const QString &source : sources) {
        entry.displayImageData = source;
        const ClipboardPayload payload = ClipboardPayload::forEntry(entry, supportFolder).prepared();
        if (!payload.isEmpty())
            return payload;
    }
    if (shownPicture.isNull())
        return {};
    return ClipboardPayload::forImageBytes(PngEncoder::encode(shownPicture)).prepared();
}

} // namespace

QCoro::Task<void> MainViewModel::copyItem(ClipboardEntry entry, QImage shownPicture)
{
    const QPointer<MainViewModel> self(this);
    const quint64 copy = ++m_copiesStarted;
    // Worked out first: when nothing can be written, the user's clipboard stays as it is.
    QStringList sources;
    // A full-size original is read from its cache file rather than decoded from megabytes of
    // Base64 text (the cache may have been emptied since: then the text itself is decoded).
    if (const auto file = storedOriginalFile(entry); file && QFileInfo::exists(*file))
        sources << *file;
    if (entry.displayImageData)
        sources << *entry.displayImageData;
    if (const auto captured = m_captureFiles.constFind(entry.id); captured != m_captureFiles.cend())
        sources << *captured;
    const bool isImage = entry.contentType == QLatin1String("image");
    if (!isImage || (sources.isEmpty() && shownPicture.isNull())) {
        writeCopy(ClipboardPayload::forEntry(entry, SupportFolder::path()), entry.id);
        co_return;
    }
    // Reading a capture's megabytes, or decoding them from Base64 text, would hold the main loop
    // for longer than a frame; so would a pasting client's first request, answered synchronously,
    // if the PNG of a JPEG were made only then.
    const ClipboardPayload payload =
        co_await QtConcurrent::run(preparedImagePayload, entry, sources, shownPicture, SupportFolder::path());
    if (!self || copy != m_copiesStarted)
        co_return; // the popup went, or a later click copies something else
    writeCopy(payload, entry.id);
}

void MainViewModel::writeCopy(const ClipboardPayload &payload, const QString &id)
{
    if (payload.isEmpty()) {
        qCInfo(lcMainVM).noquote() << u"copyItem: nothing to copy for "_s + Log::escaped(id);
        return;
    }

    m_services.watcher().setIgnoringNext(true);
    payload.write(m_services.pasteboard());

    showToastMessage(u"Copied"_s);

    const bool hideAfterPaste = m_services.settings().load().hideAfterPaste;
    zlog(kTag, u"copyItem completed, hideAfterPaste: "_s + (hideAfterPaste ? u"true"_s : u"false"_s));
    if (hideAfterPaste) {
        zlog(kTag, u"Posting pasteToFocusedApp notification NOW"_s);
        postPasteToFocusedApp();
    }
}

void MainViewModel::rememberStoredOriginal(const QString &id, const QString &displayData, const QString &path)
{
    // Entries whose rows moved on to other data (or went) would only keep their text alive.
    m_storedOriginals.removeIf([this](const auto &stored) {
        const int row = m_items->rowOf(stored.key());
        return row < 0 || m_items->at(row).displayImageData.value_or(QString()).constData()
                              != stored.value().displayData.constData();
    });
    m_storedOriginals.insert(id, {displayData, path});
}

std::optional<QString> MainViewModel::storedOriginalFile(const ClipboardEntry &entry) const
{
    const auto stored = m_storedOriginals.constFind(entry.id);
    if (stored == m_storedOriginals.cend() || !entry.displayImageData)
        return std::nullopt;
    // The same buffer, not an equal-looking text: comparing megabytes would cost what the file
    // saves, and a different text of the same length is another picture.
    const QString &shown = *entry.displayImageData;
    if (shown.constData() != stored->displayData.constData() || shown.size() != stored->displayData.size())
        return std::nullopt;
    return stored->path;
}

void MainViewModel::postPasteToFocusedApp()
{
    // On the next turn, so the clipboard is written and the toast set before the popup reacts.
    QMetaObject::invokeMethod(&Notifications::shared(), [] {
        Q_EMIT Notifications::shared().pasteToFocusedApp();
        zlog(kTag, u"Notification posted"_s);
    }, Qt::QueuedConnection);
}

void MainViewModel::showToastMessage(const QString &message)
{
    assign(m_toastMessage, message, &MainViewModel::toastMessageChanged);
    assign(m_showToast, true, &MainViewModel::showToastChanged);
    // Never cancelled: a toast shown again within the time goes when the first timer ends.
    QTimer::singleShot(m_toastDuration, this, [this] {
        assign(m_showToast, false, &MainViewModel::showToastChanged);
    });
}

QCoro::Task<void> MainViewModel::deleteItem(ClipboardEntry entry)
{
    const QPointer<MainViewModel> self(this);
    if (entry.uploadFailed) {
        // A draft exists only here: the service never had it.
        m_services.drafts().removeDraft(entry);
        countDrafts();
        if (const int row = m_items->rowOf(entry.id); row >= 0)
            m_items->removeAt(row);
        co_return;
    }

    const std::optional<QString> failure =
        co_await ErrorText::failureOf(m_services.api().deleteItem(entry.id));
    if (!self)
        co_return;
    if (failure) {
        Log::line(u"Failed to delete item: "_s + *failure);
        co_return;
    }
    if (const int row = m_items->rowOf(entry.id); row >= 0)
        m_items->removeAt(row);
}

QCoro::Task<void> MainViewModel::toggleBookmark(ClipboardEntry entry)
{
    const QPointer<MainViewModel> self(this);
    const QString id = entry.id;
    const bool oldValue = entry.isBookmarked;
    const bool newValue = !oldValue;
    // Shown at once; undone below when the service refuses.
    if (!m_items->updateById(id, [newValue](ClipboardEntry &row) { row.isBookmarked = newValue; }))
        co_return;

    const std::optional<QString> failure =
        co_await ErrorText::failureOf(m_services.api().toggleBookmark(id, newValue));
    if (!self)
        co_return;
    if (!failure) {
        zlog(kTag, u"Bookmark toggled: "_s + Log::escaped(id) + u" -> "_s + (newValue ? u"true"_s : u"false"_s));
        co_return;
    }
    m_items->updateById(id, [oldValue](ClipboardEntry &row) { row.isBookmarked = oldValue; });
    zlog(kTag, u"Toggle bookmark failed: "_s + *failure);
}

QCoro::Task<void> MainViewModel::updateItemContent(ClipboardEntry entry, QString newContent)
{
    const QPointer<MainViewModel> self(this);
    const std::optional<QString> failure =
        co_await ErrorText::failureOf(m_services.api().updateItemContent(entry.id, newContent));
    if (!self)
        co_return;
    if (failure) {
        zlog(kTag, u"Failed to update item: "_s + *failure);
        co_return;
    }
    if (m_items->updateById(entry.id, [&newContent](ClipboardEntry &row) { row.content = newContent; }))
        zlog(kTag, u"Content updated: "_s + Log::escaped(entry.id));
}

QCoro::Task<void> MainViewModel::retryUpload(ClipboardEntry entry)
{
    const QPointer<MainViewModel> self(this);
    const int row = m_items->rowOf(entry.id);
    if (row < 0)
        co_return;
    const ClipboardEntry working = m_items->at(row);
    // Images are not sent again, and a second click while one retry runs sends nothing more.
    if (working.isUploading || working.contentType == QLatin1String("image") || !working.content)
        co_return;
    m_items->updateById(working.id, [](ClipboardEntry &rowEntry) { rowEntry.isUploading = true; });

    std::optional<QString> serverId;
    bool accepted = false;
    try {
        const ClipboardEntry stored = co_await m_services.api().uploadTextItem(
            *working.content, working.contentType, m_services.auth().getDeviceId(), working.createdAt);
        serverId = stored.id;
        accepted = true;
    } catch (const APIError &error) {
        accepted = error.kind() == APIError::Kind::Conflict; // the service already holds it
    } catch (...) {
    }
    if (!self)
        co_return;

    if (!accepted) {
        m_items->updateById(working.id, [](ClipboardEntry &rowEntry) { rowEntry.isUploading = false; });
        co_return;
    }
    m_services.drafts().removeDraft(working);
    // Only the upload flags and the id change: the row may have been bookmarked meanwhile.
    m_items->updateById(working.id, [&serverId](ClipboardEntry &rowEntry) {
        rowEntry.isUploading = false;
        rowEntry.uploadFailed = false;
        if (serverId && !serverId->isEmpty())
            rowEntry.id = *serverId;
    });
    countDrafts();
}

QCoro::Task<void> MainViewModel::createCategory(QString name)
{
    const QPointer<MainViewModel> self(this);
    const std::optional<QString> failure =
        co_await ErrorText::failureOf(m_services.api().createCategory(name));
    if (!self)
        co_return;
    if (failure) {
        Log::line(u"Failed to create category: "_s + *failure);
        co_return;
    }
    co_await loadCategories();
}

QCoro::Task<void> MainViewModel::deleteCategory(Category category)
{
    const QPointer<MainViewModel> self(this);
    const std::optional<QString> failure =
        co_await ErrorText::failureOf(m_services.api().deleteCategory(category.id));
    if (!self)
        co_return;
    if (failure) {
        Log::line(u"Failed to delete category: "_s + *failure);
        co_return;
    }
    // The filter key stays, even when it named this category, until the next selection.
    co_await loadCategories();
}

void MainViewModel::clearDrafts()
{
    m_services.drafts().clearAllDrafts(); // the count and the list follow in onDraftsCleared()
}

void MainViewModel::onDraftsCleared()
{
    countDrafts();
    if (m_selectedCategory == QLatin1String("drafts"))
        m_items->clear();
}
