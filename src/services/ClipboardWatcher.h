#pragma once

#include "models/ClipboardEntry.h"
#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Turns what the user copies in any application into history entries. While running it polls
// the general pasteboard half a second after the pasteboard reports a change (several changes
// within that time make one poll, which sees only the latest); a change the app did not make
// itself is read (an image first, else text), dropped when it repeats the last capture, and
// becomes a local entry that is announced with "clipboardChanged" and then uploaded. Without a
// change no timer runs, so an idle session never wakes the main thread. Polling goes on while a
// modal panel, an alert or a menu runs its own loop: a copy made meanwhile is captured.
//
// A large image is encoded to PNG and written to the "Images" folder on a worker thread;
// captures are still announced in the order they were copied.
class APIService;
class AuthService;
class DraftManager;
class SettingsManager;

class ClipboardWatcher final : public QObject
{
    Q_OBJECT

public:
    ClipboardWatcher(Pasteboard &pasteboard, SettingsManager &settings, APIService &api, AuthService &auth,
                     DraftManager &drafts);
    ~ClipboardWatcher() override;

    static constexpr int kPollIntervalMs = 500;

    // Records the current change count (what is on the clipboard now is not captured) and
    // starts polling. A second call while polling changes nothing: there is only ever one timer.
    void start();
    // Stops polling and ends the capture work still under way: an image still being encoded
    // and the copies queued behind it are dropped, never announced or uploaded. The last
    // signature and the ignore flag keep their values.
    void stop();
    bool isRunning() const { return m_running; }
    // True while a poll is due: a change was reported and the poll has not run yet.
    bool isPollArmed() const { return m_pollTimer.isActive(); }
    // Tests poll faster than the real half second.
    void setPollInterval(int milliseconds) { m_pollTimer.setInterval(milliseconds); }

    // Set just before the app writes the clipboard itself: the next poll that sees a change
    // clears the flag and captures nothing. One flag covers every write since the last poll.
    void setIgnoringNext(bool ignoring) { m_isIgnoringNext = ignoring; }
    bool isIgnoringNext() const { return m_isIgnoringNext; }

    // One poll; the timer calls it.
    void checkClipboard();

    // Starts the upload of one capture: the entry, and for an image its PNG bytes. The default
    // sends it to the service; tests replace it. An empty function restores the default.
    using UploadStarter = std::function<void(const ClipboardEntry &entry, const QByteArray &pngData)>;
    void setUploadStarter(UploadStarter starter);

signals:
    // Each captured entry, before "clipboardChanged" is posted.
    void newContent(const ClipboardEntry &entry);

private:
    struct PendingCapture {
        bool isImage = false;
        QByteArray encodedImage; // an image as the other application encoded it, or
        QImage image;            // one that was only available decoded
        QString text;
        QDateTime capturedAt;
    };
    struct EncodedImage;

    void captureContent(const ClipboardContent &content, const QDateTime &capturedAt);
    void handleText(const QString &text, const QDateTime &capturedAt);
    void handleImage(PendingCapture capture);
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    static EncodedImage encodeAndSave(QImage image, QByteArray encodedImage,
                                      std::optional<QString> lastSignature, QString id,
                                      QDateTime capturedAt, QString folder, CancelFlag cancelled);
    void finishImage(const EncodedImage &encoded);
    static void discard(const EncodedImage &encoded);
    void armPoll();
    void dropCaptureWork();
    void processNextPending();
    void announce(const ClipboardEntry &entry, const QByteArray &pngData);

    QTimer m_pollTimer; // single-shot, armed by a reported change
    bool m_running = false;
    qint64 m_lastChangeCount = 0;
    std::optional<QString> m_lastSignature;
    bool m_isIgnoringNext = false;
    // A read of the clipboard is under way; a poll due meanwhile runs when it ends.
    bool m_readInFlight = false;
    bool m_pollAfterRead = false;

    // Captures waiting behind an image that is still being encoded, in copy order.
    std::deque<PendingCapture> m_pending;
    bool m_imageInFlight = false;
    // Set by stop() for the image in flight; its worker gives up at the next step.
    CancelFlag m_imageCancelled;
    // Bumped by stop(): work begun under an older value is dropped when it ends.
    quint64 m_generation = 0;

    Pasteboard &m_pasteboard;
    SettingsManager &m_settings;
    APIService &m_api;
    AuthService &m_auth;
    DraftManager &m_drafts;
    UploadStarter m_uploadStarter;
};
