#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// What one read of the clipboard found: the secret hint, and an image (encoded as offered, or
// decoded) or else the text. A read that found nothing, or gave up (an owner that never
// answered, content over the bound), has neither.
struct ClipboardContent
{
    bool isSecret = false;
    bool hasImage = false;    // offered in some form, even one that cannot be decoded
    QByteArray encodedImage;  // PNG, JPEG, BMP, GIF, WebP or TIFF as the owner sent it, or
    QImage image;             // an image that was only available decoded
    std::optional<QString> text;
};

// The general clipboard as the rest of the app sees it. The change count moves on every change,
// made by another application or by us, so one integer read tells a poller whether anything
// happened; the content is read only after that, through readContent(). Each change is also
// signalled by changed(), on the main thread, so a poller can sleep until there is something to
// read.
class Pasteboard : public QObject
{
    Q_OBJECT

public:
    ~Pasteboard() override = default;

    virtual qint64 changeCount() const = 0;

    // Reads what is on the clipboard now and hands it to `done` on the main thread, unless
    // `context` is gone by then. Another application's content comes through a transfer that
    // runs off the main loop, bounded in time and size, so `done` may run much later; our own
    // offer is read at once. A change made while the read is under way may end it early with
    // nothing: the content it was reading is no longer the clipboard's.
    using ContentHandler = std::function<void(const ClipboardContent &)>;
    virtual void readContent(QObject *context, ContentHandler done) = 0;

    // Each of these counts as one change.
    virtual void clearContents() = 0;
    virtual void writeText(const QString &text) = 0;
    // Offered as "image/png"; encoded once, off the main thread, however often clients ask.
    virtual void writeImage(const QImage &image) = 0;
    // Image bytes already at hand (a capture's file, a stored original), offered as they are
    // under their own type; a format other than PNG is also offered as "image/png": `png` when
    // it was made ahead (on a worker, so no client that asks waits for a conversion), else
    // converted once, off the main thread. Nothing is decoded or encoded here.
    virtual void writeEncodedImage(const QByteArray &bytes, const QByteArray &png) = 0;

    // The X11 PRIMARY selection, which terminal emulators paste on Shift+Insert. Written only
    // for such a paste; it is not the clipboard, so the change count stays.
    virtual void writeSelectionText(const QString &text) = 0;
    // Runs `ready` once the selection written last can be pasted by every application of the
    // session: at once where we serve it ourselves, a moment later where the compositor must
    // first hand it to its X11 applications. `context` going ends the wait.
    virtual void whenSelectionIsServed(QObject *context, std::function<void()> ready)
    {
        Q_UNUSED(context);
        ready();
    }

signals:
    // After every change the count records; implementations emit it after counting.
    void changed();

protected:
    Pasteboard() = default;
};
