#include "services/ClipboardWatcher.h"

#include "core/LocalFile.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "models/Bounds.h"
#include "platform/Pasteboard.h"
#include "services/CaptureUpload.h"
#include "services/LinkDetector.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QUuid>
#include <QtConcurrent>

namespace {

constexpr char16_t kTag[] = u"ClipboardWatcher";

QString newLocalId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Equal texts give equal signatures within a run; the untrimmed text is hashed, so a copy that
// differs only by surrounding white space counts as new.
QString textSignature(const QString &text)
{
    return QLatin1String("text:") + QString::number(static_cast<qint64>(qHash(text)));
}

// A hash of the PNG bytes: two different images of equal size are both captured.
QString imageSignature(const QByteArray &png)
{
    return QLatin1String("image:")
           + QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
}

// The text's size in UTF-8, the form it travels in; counted only where its length alone does
// not tell, so a huge copy costs nothing to refuse.
bool exceedsCapturedTextBound(const QString &text, qint64 &utf8Bytes)
{
    const qint64 units = text.size();
    if (units * 3 <= Bounds::kMaxCapturedTextBytes) // at most three bytes a UTF-16 unit
        return false;
    if (units > Bounds::kMaxCapturedTextBytes) { // at least one byte a unit
        utf8Bytes = units;
        return true;
    }
    utf8Bytes = 0;
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        utf8Bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? 2 : 3; // a pair makes 4
    }
    return utf8Bytes > Bounds::kMaxCapturedTextBytes;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

struct ClipboardWatcher::EncodedImage {
    bool converted = false;
    bool repeat = false;
    QString signature;
    QString id;
    QDateTime capturedAt;
    QByteArray png;
    std::optional<QString> savedPath; // nullopt: the file could not be written
    QString saveError;
};


ClipboardWatcher::ClipboardWatcher(Pasteboard &pasteboard, SettingsManager &settings, APIService &api,
                                   AuthService &auth, DraftManager &drafts)
    : m_pasteboard(pasteboard)
    , m_settings(settings)
    , m_api(api)
    , m_auth(auth)
    , m_drafts(drafts)
{
    m_pollTimer.setSingleShot(true);
    // Armed once per change, so a coarse timer would save no wake-up, only let the poll come up
    // to 5 % (25 ms) after its period.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ClipboardWatcher::checkClipboard);
    // Followed while stopped too: armPoll() ignores what comes then.
    connect(&m_pasteboard, &Pasteboard::changed, this, &ClipboardWatcher::armPoll);
}

ClipboardWatcher::~ClipboardWatcher()
{
    // An image still being encoded gives up; its file is never announced or uploaded.
    stop();
}

void ClipboardWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    m_lastChangeCount = m_pasteboard.changeCount();
}

void ClipboardWatcher::stop()
{
    m_running = false;
    m_pollTimer.stop();
    dropCaptureWork();
}

void ClipboardWatcher::armPoll()
{
    // A change while a poll is already due is seen by that poll: restarting the timer would let
    // a stream of changes put the capture off indefinitely.
    if (m_running && !m_pollTimer.isActive())
        m_pollTimer.start();
}

void ClipboardWatcher::dropCaptureWork()
{
    m_pending.clear();
    if (m_imageCancelled)
        m_imageCancelled->store(true);
    m_imageCancelled.reset();
    m_imageInFlight = false;
    m_readInFlight = false;
    m_pollAfterRead = false;
    ++m_generation;
}

void ClipboardWatcher::setUploadStarter(UploadStarter starter)
{
    m_uploadStarter = std::move(starter);
}

void ClipboardWatcher::checkClipboard()
{
    if (m_readInFlight) {
        // The change is looked at once the read under way has ended.
        m_pollAfterRead = true;
        return;
    }
    const qint64 changeCount = m_pasteboard.changeCount();
    if (changeCount == m_lastChangeCount)
        return;
    m_lastChangeCount = changeCount;

    if (m_isIgnoringNext) {
        m_isIgnoringNext = false;
        return;
    }

    m_readInFlight = true;
    m_pollAfterRead = false;
    const quint64 generation = m_generation;
    const QDateTime capturedAt = QDateTime::currentDateTimeUtc();
    m_pasteboard.readContent(this, [this, generation, capturedAt](const ClipboardContent &content) {
        m_readInFlight = false;
        if (generation != m_generation)
            return; // stopped meanwhile
        captureContent(content, capturedAt);
        if (m_pollAfterRead) {
            m_pollAfterRead = false;
            armPoll();
        }
    });
}

void ClipboardWatcher::captureContent(const ClipboardContent &content, const QDateTime &capturedAt)
{
    if (content.isSecret)
        return; // a password manager's copy: no entry, no upload, no file

    PendingCapture capture;
    capture.capturedAt = capturedAt;
    if (content.hasImage) {
        // The text is not read, even when the image cannot be converted.
        capture.isImage = true;
        capture.encodedImage = content.encodedImage;
        if (capture.encodedImage.isEmpty()) {
            capture.image = content.image;
            if (capture.image.isNull())
                return;
        }
    } else if (content.text) {
        if (qint64 bytes = 0; exceedsCapturedTextBound(*content.text, bytes)) {
            qCWarning(lcCapture).noquote() << "A copied text of at least" << bytes << "bytes is over the"
                                           << Bounds::kMaxCapturedTextBytes << "bytes captured: not captured";
            return;
        }
        capture.text = *content.text;
    } else {
        return;
    }
    m_pending.push_back(std::move(capture));
    processNextPending();
}

void ClipboardWatcher::processNextPending()
{
    while (!m_imageInFlight && !m_pending.empty()) {
        PendingCapture capture = std::move(m_pending.front());
        m_pending.pop_front();
        if (capture.isImage)
            handleImage(std::move(capture));
        else
            handleText(capture.text, capture.capturedAt);
    }
}

void ClipboardWatcher::handleText(const QString &text, const QDateTime &capturedAt)
{
    const QString signature = textSignature(text);
    if (m_lastSignature == signature)
        return;
    m_lastSignature = signature; // also for a blank text, which is dropped next

    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;

    ClipboardEntry entry;
    entry.id = newLocalId();
    entry.contentType = LinkDetector::isWholeLink(trimmed) ? QStringLiteral("url") : QStringLiteral("text");
    entry.content = trimmed;
    entry.createdAt = capturedAt;
    announce(entry, {});
}

void ClipboardWatcher::handleImage(PendingCapture capture)
{
    m_imageInFlight = true;
    m_imageCancelled = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = m_generation;
    // Decoding, encoding and writing a large image take far longer than a frame: all run on a
    // worker, which owns the only reference to the pixels; they go when it ends.
    QtConcurrent::run(&ClipboardWatcher::encodeAndSave, std::move(capture.image),
                      std::move(capture.encodedImage), m_lastSignature, newLocalId(),
                      capture.capturedAt, m_settings.imagesDir(), m_imageCancelled)
        .then(this, [this, generation](const EncodedImage &encoded) {
            if (generation != m_generation) {
                discard(encoded); // stopped meanwhile
                return;
            }
            m_imageInFlight = false;
            m_imageCancelled.reset();
            finishImage(encoded);
            processNextPending();
        });
}

ClipboardWatcher::EncodedImage ClipboardWatcher::encodeAndSave(QImage image, QByteArray encodedImage,
                                                               std::optional<QString> lastSignature,
                                                               QString id, QDateTime capturedAt,
                                                               QString folder, CancelFlag cancelled)
{
    EncodedImage result;
    if (cancelled->load())
        return result;
    if (image.isNull()) {
        // Re-encoded rather than kept as offered: one PNG form for every source, without the
        // source file's metadata.
        image = QImage::fromData(encodedImage);
        encodedImage.clear();
        if (image.isNull())
            return result; // not an image the platform can convert
    }
    result.png = encodePng(image);
    image = QImage();
    if (result.png.isEmpty())
        return result;
    result.converted = true;
    result.signature = imageSignature(result.png);
    result.repeat = lastSignature == result.signature;
    if (result.repeat) {
        result.png.clear();
        return result;
    }
    result.id = id;
    result.capturedAt = capturedAt;
    if (cancelled->load())
        return {}; // stopped while encoding: no file for a capture nobody will hear of

    SupportFolder::ensurePrivateFolder(folder); // a failure shows in the write below
    const QString path = folder + QLatin1Char('/') + id + QLatin1String(".png");
    if (LocalFile::writeAtomically(path, result.png, &result.saveError))
        result.savedPath = path;
    return result;
}

void ClipboardWatcher::discard(const EncodedImage &encoded)
{
    // The file of a capture that was never announced is referred to by nothing.
    if (encoded.savedPath)
        QFile::remove(*encoded.savedPath);
}

void ClipboardWatcher::finishImage(const EncodedImage &encoded)
{
    if (!encoded.converted || encoded.repeat)
        return; // nothing captured or logged; the last signature stays
    m_lastSignature = encoded.signature;

    QString displayImageData;
    if (encoded.savedPath) {
        zlog(kTag, QLatin1String("Image saved to: ") + *encoded.savedPath);
        displayImageData = *encoded.savedPath;
    } else {
        zlog(kTag, QLatin1String("Failed to save image: ") + encoded.saveError);
        displayImageData = QString::fromLatin1(encoded.png.toBase64());
    }

    ClipboardEntry entry;
    entry.id = encoded.id;
    entry.contentType = QStringLiteral("image");
    entry.createdAt = encoded.capturedAt;
    entry.isUploading = true;
    entry.displayImageData = displayImageData;
    entry.isThumbnail = false;
    // The Base64 fallback is the picture itself: the log names it without writing it out.
    const QString shownPath = encoded.savedPath
        ? displayImageData
        : QLatin1String("(Base64 PNG, ") + QString::number(encoded.png.size()) + QLatin1String(" bytes)");
    zlog(kTag, QLatin1String("New image entry created, local path: ") + shownPath);
    announce(entry, encoded.png);
}

void ClipboardWatcher::announce(const ClipboardEntry &entry, const QByteArray &pngData)
{
    Q_EMIT newContent(entry);
    Q_EMIT Notifications::shared().clipboardChanged(entry);
    if (m_uploadStarter)
        m_uploadStarter(entry, pngData);
    else
        CaptureUpload::start({&m_api, &m_auth, &m_drafts}, entry, pngData);
}
