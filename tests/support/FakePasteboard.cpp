/*
 * Holds the clipboard's state in members that every copy or write first wipes through
 * replaceContent, which also advances the change count. The copy calls, clearContents, writeText
 * and writeImage then emit changed() for a watcher. Reads and selection waits either answer at
 * once or are queued with a QPointer to their context until releaseReads or serveSelection, and a
 * queued callback is dropped if its context was destroyed in the meantime. Content is built when
 * the answer is given, so a held read sees what is on the board when it is released.
 */
#include "support/FakePasteboard.h"

#include <utility>

namespace TestSupport {

// replaceContent advances the change count rather than zeroing it, so a watcher sees reset as one
// more change.
void FakePasteboard::reset()
{
    replaceContent();
    m_writes.clear();
    m_selectionText.reset();
}

// Secret content carries only the flag. Encoded bytes win over a picture, which is set only when
// no bytes exist. Text is returned only when there is no image, so the caption given to copyImage
// or copyUndecodableImage never reaches a reader; an undecodable image arrives with hasImage true
// and neither bytes nor picture.
ClipboardContent FakePasteboard::content() const
{
    ClipboardContent content;
    content.isSecret = m_secret;
    if (m_secret)
        return content;
    content.hasImage = m_hasImage;
    if (m_hasImage) {
        content.encodedImage = m_encodedImage;
        if (m_encodedImage.isEmpty())
            content.image = m_image;
    } else {
        content.text = m_text;
    }
    return content;
}

void FakePasteboard::readContent(QObject *context, ContentHandler done)
{
    ++m_readsAsked;
    if (m_holdReads) {
        m_heldReads.append({context, std::move(done)});
        return;
    }
    // A null context yields a null guard, so done is never called for it.
    if (const QPointer<QObject> guard(context); guard)
        done(content());
}

void FakePasteboard::releaseReads()
{
    m_holdReads = false;
    // The queue is emptied before any callback runs, and holding is already off, so a callback
    // that reads again is answered directly instead of being appended to the list being walked.
    const QList<HeldRead> held = std::exchange(m_heldReads, {});
    for (const HeldRead &read : held) {
        if (read.context)
            read.done(content());
    }
}

void FakePasteboard::replaceContent()
{
    ++m_changeCount;
    m_hasImage = false;
    m_image = QImage();
    m_encodedImage.clear();
    m_text.reset();
    m_secret = false;
    // Clearing these here makes writtenEncodedImage and writtenPng empty after any later copy or
    // write; writeEncodedImage sets them again after calling this.
    m_writtenEncodedImage.clear();
    m_writtenPng.clear();
}

void FakePasteboard::copyText(const QString &text, bool secret)
{
    replaceContent();
    m_text = text;
    m_secret = secret;
    Q_EMIT changed();
}

void FakePasteboard::copyImage(const QImage &image, const std::optional<QString> &caption)
{
    replaceContent();
    m_hasImage = true;
    m_image = image;
    m_text = caption;
    Q_EMIT changed();
}

void FakePasteboard::copyEncodedImage(const QByteArray &bytes)
{
    replaceContent();
    m_hasImage = true;
    m_encodedImage = bytes;
    Q_EMIT changed();
}

void FakePasteboard::copyUndecodableImage()
{
    replaceContent();
    m_hasImage = true;
    m_text = QStringLiteral("caption of a broken image");
    Q_EMIT changed();
}

void FakePasteboard::copyNothing()
{
    replaceContent();
    Q_EMIT changed();
}

void FakePasteboard::clearContents()
{
    replaceContent();
    m_writes << QStringLiteral("clear");
    Q_EMIT changed();
}

void FakePasteboard::writeText(const QString &text)
{
    replaceContent();
    m_text = text;
    m_writes << QStringLiteral("text");
    Q_EMIT changed();
}

void FakePasteboard::writeImage(const QImage &image)
{
    replaceContent();
    m_hasImage = true;
    m_image = image;
    m_writes << QStringLiteral("image");
    Q_EMIT changed();
}

void FakePasteboard::writeEncodedImage(const QByteArray &bytes, const QByteArray &png)
{
    replaceContent();
    m_hasImage = true;
    m_encodedImage = bytes;
    m_writtenEncodedImage = bytes;
    m_writtenPng = png;
    m_writes << QStringLiteral("image");
}

void FakePasteboard::whenSelectionIsServed(QObject *context, std::function<void()> ready)
{
    if (!m_holdSelection) {
        ready();
        return;
    }
    m_selectionWaits.append({context, std::move(ready)});
}

void FakePasteboard::serveSelection()
{
    m_holdSelection = false;
    // As in releaseReads, the queue is taken before running callbacks, and a wait whose context is
    // gone is skipped.
    for (const HeldSelectionWait &wait : std::exchange(m_selectionWaits, {})) {
        if (wait.context)
            wait.ready();
    }
}

} // namespace TestSupport
