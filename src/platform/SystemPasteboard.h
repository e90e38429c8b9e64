#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QObject>

#include <memory>

class KeyTap;
class QMimeData;
class X11ClipboardServer;
class X11SelectionReader;

// The desktop's clipboard through QClipboard, in Clipboard mode: the X11 PRIMARY selection
// (whatever is merely highlighted) is never read, and written only for a paste into a terminal.
// On X11 another application's content is transferred on a thread of its own
// (X11SelectionReader), and the bytes of an image we put there are sent to the clients that ask
// for them from another (X11ClipboardServer), so neither a silent owner nor a large picture ever
// holds up the main loop. Our own offer is read in the process, with no transfer.
//
// Some applications (Tk's) change what they offer without taking the clipboard again, so no
// owner change tells of their second copy. The user's copy keystrokes stand in for it: a copy
// chord typed anywhere while another application owns the clipboard counts as a change, and the
// watcher's signature drops what turns out to be a repeat. Listening costs nothing while the
// user does not type.
class SystemPasteboard final : public Pasteboard
{
    Q_OBJECT

public:
    SystemPasteboard();
    ~SystemPasteboard() override;

    // How long after a copy keystroke it counts as a change.
    static constexpr int kCopyChordSettleMs = 150;

    qint64 changeCount() const override { return m_changeCount; }
    void readContent(QObject *context, ContentHandler done) override;

    void clearContents() override;
    void writeText(const QString &text) override;
    void writeImage(const QImage &image) override;
    void writeSelectionText(const QString &text) override;
    void writeEncodedImage(const QByteArray &bytes, const QByteArray &png) override;

    static bool isSecret(const QMimeData *data);
    // What an offer held in this process holds, read as another application's would be.
    static ClipboardContent contentOf(const QMimeData *data);

private:
    void onClipboardChanged(QClipboard::Mode mode);
    void onKeyPress(quint32 keysym, quint32 modifiers);
    void countChange();
    void serveImagesOffTheMainThread();
    X11SelectionReader *selectionReader();

    qint64 m_changeCount = 0;
    std::unique_ptr<X11ClipboardServer> m_imageServer; // started with the first image we write
    bool m_imageServerTried = false;
    std::unique_ptr<X11SelectionReader> m_reader; // started with the first read
    bool m_readerTried = false;
    std::unique_ptr<KeyTap> m_copyKeys;
};
