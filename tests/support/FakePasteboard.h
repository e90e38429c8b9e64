#pragma once

#include "platform/Pasteboard.h"

#include <QImage>
#include <QList>
#include <QPointer>

namespace TestSupport {

// An in-memory clipboard for unit tests. The copy*() calls play another application copying;
// the Pasteboard writes are the app's own and are recorded. Handed to the code under test, or
// put in the PlatformParts of a test's own AppServices.
class FakePasteboard final : public Pasteboard
{
public:

    // Another application's copies: each replaces the content and is one change.
    void copyText(const QString &text, bool secret = false);
    void copyImage(const QImage &image, const std::optional<QString> &caption = std::nullopt);
    // An image offered as encoded bytes, as other applications offer them on X11.
    void copyEncodedImage(const QByteArray &bytes);
    void copyUndecodableImage();
    void copyNothing(); // an owner change offering no text and no image
    // Empty, with nothing written, as a new one is; the change count goes on counting, since a
    // watcher remembers the last one it saw.
    void reset();

    qint64 changeCount() const override { return m_changeCount; }
    // Answers at once, or on a later turn while held (holdReads()).
    void readContent(QObject *context, ContentHandler done) override;

    // What is on it now, without a read.
    bool hasImage() const { return m_hasImage; }
    QByteArray encodedImage() const { return m_encodedImage; }
    QImage image() const { return m_encodedImage.isEmpty() ? m_image : QImage::fromData(m_encodedImage); }
    std::optional<QString> text() const { return m_text; }
    bool isSecret() const { return m_secret; }
    ClipboardContent content() const;

    // While held, reads wait until releaseReads() answers them with what is on it then, as a
    // transfer from a slow owner does.
    void holdReads() { m_holdReads = true; }
    void releaseReads();
    int readsAsked() const { return m_readsAsked; }

    void clearContents() override;
    void writeText(const QString &text) override;
    void writeImage(const QImage &image) override;
    void writeSelectionText(const QString &text) override { m_selectionText = text; }
    // Served at once, unless held: then waiting until serveSelection(), as under a compositor
    // that hands the selection to its X11 applications a moment later.
    void whenSelectionIsServed(QObject *context, std::function<void()> ready) override;
    void holdSelection() { m_holdSelection = true; }
    void serveSelection();
    void writeEncodedImage(const QByteArray &bytes, const QByteArray &png) override;

    // What the app itself did, in order: "clear", "text", "image" (a picture or PNG bytes).
    QStringList writes() const { return m_writes; }
    // The last text written to the selection; nullopt while the app never wrote it.
    std::optional<QString> selectionText() const { return m_selectionText; }
    // The bytes of the last writeEncodedImage, empty after any other write.
    QByteArray writtenEncodedImage() const { return m_writtenEncodedImage; }
    // The PNG made ahead that came with the last writeEncodedImage, empty after any other write.
    QByteArray writtenPng() const { return m_writtenPng; }

private:
    void replaceContent();

    struct HeldRead
    {
        QPointer<QObject> context;
        ContentHandler done;
    };

    qint64 m_changeCount = 0;
    bool m_hasImage = false;
    QImage m_image;
    QByteArray m_encodedImage;
    std::optional<QString> m_text;
    bool m_secret = false;
    QStringList m_writes;
    std::optional<QString> m_selectionText;
    bool m_holdSelection = false;
    struct HeldSelectionWait
    {
        QPointer<QObject> context;
        std::function<void()> ready;
    };
    QList<HeldSelectionWait> m_selectionWaits;
    QByteArray m_writtenEncodedImage;
    QByteArray m_writtenPng;
    bool m_holdReads = false;
    QList<HeldRead> m_heldReads;
    int m_readsAsked = 0;
};

} // namespace TestSupport
