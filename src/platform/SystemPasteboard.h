#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QObject>

#include <memory>

class QMimeData;
class X11ClipboardServer;

// The desktop's clipboard through QClipboard, in Clipboard mode: the X11 PRIMARY selection
// (whatever is merely highlighted) is never read, and written only for a paste into a terminal.
// On X11 the bytes of an image we put there are sent to the clients that ask for them from a
// thread of its own (X11ClipboardServer), so a large picture never holds up the main loop.
class SystemPasteboard final : public Pasteboard
{
    Q_OBJECT

public:
    SystemPasteboard();
    ~SystemPasteboard() override;

    // The mime type and value by which password managers mark what they copy.
    static constexpr const char *kSecretHintMime = "x-kde-passwordManagerHint";
    static constexpr const char *kSecretHintValue = "secret";

    qint64 changeCount() const override { return m_changeCount; }
    bool hasImage() const override;
    QByteArray encodedImage() const override;
    QImage image() const override;
    std::optional<QString> text() const override;
    bool isSecret() const override;

    void clearContents() override;
    void writeText(const QString &text) override;
    void writeImage(const QImage &image) override;
    void writeSelectionText(const QString &text) override;
    void writeEncodedImage(const QByteArray &bytes, const QByteArray &png) override;

    static bool isSecret(const QMimeData *data);

private:
    void onClipboardChanged(QClipboard::Mode mode);
    void serveImagesOffTheMainThread();

    qint64 m_changeCount = 0;
    std::unique_ptr<X11ClipboardServer> m_imageServer; // started with the first image we write
    bool m_imageServerTried = false;
};
