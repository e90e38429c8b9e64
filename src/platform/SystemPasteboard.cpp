#include "platform/SystemPasteboard.h"

#include "platform/ImageMimeData.h"
#include "platform/X11ClipboardServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

const QMimeData *clipboardData()
{
    QClipboard *board = clipboard();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

// The bytes of our own image offer, while the clipboard is still ours.
std::optional<QByteArray> ownImageBytes(const QString &mimeType)
{
    QClipboard *board = clipboard();
    if (!board || !board->ownsClipboard())
        return std::nullopt;
    const auto *offer = qobject_cast<const ImageMimeData *>(clipboardData());
    return offer ? offer->bytesAtHand(mimeType) : std::nullopt;
}

} // namespace

SystemPasteboard::SystemPasteboard()
{
    // changed(mode) rather than dataChanged(): it names the mode, and the selection's changes
    // must not count. Our own writes also arrive here, synchronously.
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::changed, this, &SystemPasteboard::onClipboardChanged);
}

SystemPasteboard::~SystemPasteboard() = default;

void SystemPasteboard::serveImagesOffTheMainThread()
{
    // Its X connection is opened when first needed, not at start-up; once is enough to try.
    if (m_imageServerTried)
        return;
    m_imageServerTried = true;
    m_imageServer = X11ClipboardServer::start(&ownImageBytes);
}

void SystemPasteboard::onClipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard)
        return;
    ++m_changeCount;
    Q_EMIT changed();
}

bool SystemPasteboard::hasImage() const
{
    const QMimeData *data = clipboardData();
    return data && data->hasImage();
}

QByteArray SystemPasteboard::encodedImage() const
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasImage())
        return {};
    // Our own offer (a copied card, the viewer's copy) gives the bytes it was made from, as
    // they are: asking it for PNG would wait here, on the main thread, for its conversion.
    if (const auto *own = qobject_cast<const ImageMimeData *>(data))
        return own->encodedBytes();
    static const char *const kEncodedForms[] = {"image/png", "image/jpeg", "image/bmp",
                                                "image/gif", "image/webp", "image/tiff"};
    const QStringList offered = data->formats();
    for (const char *form : kEncodedForms) {
        const QString mime = QLatin1String(form);
        if (!offered.contains(mime))
            continue;
        QByteArray bytes = data->data(mime);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

QImage SystemPasteboard::image() const
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasImage())
        return {};
    return qvariant_cast<QImage>(data->imageData());
}

std::optional<QString> SystemPasteboard::text() const
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

bool SystemPasteboard::isSecret(const QMimeData *data)
{
    return data && data->data(QLatin1String(kSecretHintMime)) == kSecretHintValue;
}

bool SystemPasteboard::isSecret() const
{
    return isSecret(clipboardData());
}

void SystemPasteboard::clearContents()
{
    if (QClipboard *board = clipboard())
        board->clear(QClipboard::Clipboard);
    ++m_changeCount;
    Q_EMIT changed();
}

void SystemPasteboard::writeText(const QString &text)
{
    if (QClipboard *board = clipboard())
        board->setText(text, QClipboard::Clipboard);
    ++m_changeCount;
    Q_EMIT changed();
}

void SystemPasteboard::writeImage(const QImage &image)
{
    // Not QClipboard::setImage: that encodes the picture again on the main thread for every
    // client that asks, half a second for a 4000 x 3000 screenshot.
    serveImagesOffTheMainThread();
    if (QClipboard *board = clipboard())
        board->setMimeData(ImageMimeData::fromImage(image), QClipboard::Clipboard);
    ++m_changeCount;
}

void SystemPasteboard::writeEncodedImage(const QByteArray &bytes, const QByteArray &png)
{
    serveImagesOffTheMainThread();
    if (QClipboard *board = clipboard())
        board->setMimeData(ImageMimeData::fromEncoded(bytes, png), QClipboard::Clipboard);
    ++m_changeCount;
    Q_EMIT changed();
}

void SystemPasteboard::writeSelectionText(const QString &text)
{
    QClipboard *board = clipboard();
    if (board && board->supportsSelection())
        board->setText(text, QClipboard::Selection);
}
