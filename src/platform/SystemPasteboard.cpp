#include "platform/SystemPasteboard.h"

#include "core/Log.h"
#include "platform/ClipboardForms.h"
#include "platform/GlobalHotkey.h"
#include "platform/ImageMimeData.h"
#include "platform/X11ClipboardServer.h"
#include "platform/X11Connection.h"
#include "platform/X11KeyTap.h"
#include "platform/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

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

bool runsOnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The keystrokes that copy in the applications of the desktop: Control with C, X or Insert
// (Shift too in a terminal), and Shift+Delete.
bool isCopyChord(quint32 keysym, quint32 modifiers)
{
    constexpr quint32 kC = 0x63, kX = 0x78, kInsert = 0xff63, kDelete = 0xffff;
    if (modifiers & HotkeyModifier::Control)
        return keysym == kC || keysym == kX || keysym == kInsert;
    return (modifiers & HotkeyModifier::Shift) && keysym == kDelete;
}

// The encoded image an offer holds: PNG preferred, then the other forms in their order.
QByteArray encodedImageOf(const QMimeData &data)
{
    const QStringList offered = data.formats();
    for (const char *form : ClipboardForms::kImageForms) {
        const QString mime = QLatin1String(form);
        if (!offered.contains(mime))
            continue;
        QByteArray bytes = data.data(mime);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

} // namespace

SystemPasteboard::SystemPasteboard()
{
    // changed(mode) rather than dataChanged(): it names the mode, and the selection's changes
    // must not count. Our own writes also arrive here, synchronously.
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::changed, this, &SystemPasteboard::onClipboardChanged);
    if (runsOnX11()) {
        auto keys = std::make_unique<X11KeyTap>();
        const std::optional<QString> error =
            keys->start([this](quint32 keysym, quint32 modifiers) { onKeyPress(keysym, modifiers); });
        if (error)
            qCInfo(lcClipboard).noquote() << u"Copy keystrokes are not followed: " + *error;
        else
            m_copyKeys = std::move(keys);
    }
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

X11SelectionReader *SystemPasteboard::selectionReader()
{
    // Its X connection is opened when first needed, not at start-up; once is enough to try.
    if (!m_readerTried && runsOnX11()) {
        m_readerTried = true;
        m_reader = X11SelectionReader::start(X11Connection::qtDisplayName());
        if (!m_reader)
            qCWarning(lcClipboard) << "Cannot open an X connection for reading the clipboard; nothing is captured";
    }
    return m_reader.get();
}

void SystemPasteboard::onClipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard)
        return;
    // What a read under way is transferring belongs to the owner before this change.
    if (m_reader)
        m_reader->abandonCurrent();
    countChange();
}

void SystemPasteboard::onKeyPress(quint32 keysym, quint32 modifiers)
{
    QClipboard *board = clipboard();
    if (!isCopyChord(keysym, modifiers) || !board || board->ownsClipboard())
        return;
    // The application copies when it gets the same key press; counted a moment later, the
    // change is read once its new content is in place.
    QTimer::singleShot(kCopyChordSettleMs, this, &SystemPasteboard::countChange);
}

void SystemPasteboard::countChange()
{
    ++m_changeCount;
    Q_EMIT changed();
}

void SystemPasteboard::readContent(QObject *context, ContentHandler done)
{
    QClipboard *board = clipboard();
    const bool ours = !board || board->ownsClipboard();
    X11SelectionReader *reader = ours ? nullptr : selectionReader();
    if (!reader) {
        // Our own offer, or a platform whose clipboard Qt keeps in this process.
        const ClipboardContent content = contentOf(clipboardData());
        if (const QPointer<QObject> guard(context); guard)
            done(content);
        return;
    }
    reader->read([this, guard = QPointer<QObject>(context), done = std::move(done)](ClipboardContent content) {
        QMetaObject::invokeMethod(
            this,
            [guard, done, content = std::move(content)] {
                if (guard)
                    done(content);
            },
            Qt::QueuedConnection);
    });
}

ClipboardContent SystemPasteboard::contentOf(const QMimeData *data)
{
    ClipboardContent content;
    if (!data)
        return content;
    content.isSecret = isSecret(data);
    if (content.isSecret)
        return content;
    content.hasImage = data->hasImage();
    if (content.hasImage) {
        // The text is not read, even when the image cannot be converted. Our own offer (a copied
        // card, the viewer's copy) gives the bytes it was made from, as they are: asking it for
        // PNG would wait here, on the main thread, for its conversion.
        const auto *own = qobject_cast<const ImageMimeData *>(data);
        content.encodedImage = own ? own->encodedBytes() : encodedImageOf(*data);
        if (content.encodedImage.isEmpty())
            content.image = qvariant_cast<QImage>(data->imageData());
    } else if (data->hasText()) {
        content.text = data->text();
    }
    return content;
}

bool SystemPasteboard::isSecret(const QMimeData *data)
{
    return data && data->data(QLatin1String(ClipboardForms::kSecretHint)) == ClipboardForms::kSecretHintValue;
}

void SystemPasteboard::clearContents()
{
    if (QClipboard *board = clipboard())
        board->clear(QClipboard::Clipboard);
    countChange();
}

void SystemPasteboard::writeText(const QString &text)
{
    if (QClipboard *board = clipboard())
        board->setText(text, QClipboard::Clipboard);
    countChange();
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
    countChange();
}

void SystemPasteboard::writeSelectionText(const QString &text)
{
    QClipboard *board = clipboard();
    if (board && board->supportsSelection())
        board->setText(text, QClipboard::Selection);
}
