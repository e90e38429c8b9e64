#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

// Turns what the user copies in any application into history entries. While running it polls
// the general pasteboard twice a second; a change the app did not make itself is read (an image
// first, else text), dropped when it repeats the last capture, and becomes a local entry that is
// announced with "clipboardChanged" and then uploaded.
//
// A large image is encoded to PNG and written to the "Images" folder on a worker thread;
// captures are still announced in the order they were copied.
class ClipboardWatcher final : public QObject
{
    Q_OBJECT

public:
    static ClipboardWatcher &shared();

    static constexpr int kPollIntervalMs = 500;

    // Records the current change count (what is on the clipboard now is not captured) and
    // starts polling. A second call while polling changes nothing: there is only ever one timer.
    void start();
    // Stops polling; the last signature and the ignore flag keep their values.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // Tests poll faster than the real half second.
    void setPollInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

    // Set just before the app writes the clipboard itself: the next poll that sees a change
    // clears the flag and captures nothing. One flag covers every write since the last poll.
    void setIgnoringNext(bool ignoring) { m_isIgnoringNext = ignoring; }
    bool isIgnoringNext() const { return m_isIgnoringNext; }

    // Run with each captured entry before "clipboardChanged" is posted.
    std::function<void(const ClipboardEntry &)> onNewContent;

    // One poll; the timer calls it. Returns at once while an application-modal loop runs, so
    // the first poll after the loop sees only the latest content.
    void checkClipboard();

    // Starts the upload of one capture: the entry, and for an image its PNG bytes. The default
    // sends it to the service; tests replace it. An empty function restores the default.
    using UploadStarter = std::function<void(const ClipboardEntry &entry, const QByteArray &pngData)>;
    void setUploadStarter(UploadStarter starter);

private:
    struct PendingCapture {
        bool isImage = false;
        QByteArray encodedImage; // an image as the other application encoded it, or
        QImage image;            // one that was only available decoded
        QString text;
        QDateTime capturedAt;
    };
    struct EncodedImage;

    ClipboardWatcher();

    void handleText(const QString &text, const QDateTime &capturedAt);
    void handleImage(PendingCapture capture);
    static EncodedImage encodeAndSave(QImage image, QByteArray encodedImage,
                                      std::optional<QString> lastSignature, QString id,
                                      QDateTime capturedAt, QString folder);
    void finishImage(const EncodedImage &encoded);
    void processNextPending();
    void announce(const ClipboardEntry &entry, const QByteArray &pngData);

    QTimer m_timer;
    qint64 m_lastChangeCount = 0;
    std::optional<QString> m_lastSignature;
    bool m_isIgnoringNext = false;

    // Captures waiting behind an image that is still being encoded, in copy order.
    std::deque<PendingCapture> m_pending;
    bool m_imageInFlight = false;

    UploadStarter m_uploadStarter;
};
