#pragma once

#include "models/Bounds.h"
#include "platform/DataControlProtocol.h"
#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WaylandConnection;
class X11SelectionWatch;
struct wl_proxy;
struct wl_seat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

// The clipboard of a Wayland session, watched and written through the compositor's
// data-control manager on a connection of our own: no window and no focus needed, native and
// X11 applications alike (the compositor bridges to XWayland itself). Every change another
// client makes moves the change count at once; reading the content runs through a pipe in the
// main loop, bounded in time and size, so an owner that never answers costs nothing. Our own
// writes come back from the compositor as a change too: those are recognised and not counted.
// Should the connection go, the X11 clipboard (the fallback) takes over.
class WaylandPasteboard final : public Pasteboard
{
    Q_OBJECT

public:
    using FallbackFactory = std::function<std::unique_ptr<Pasteboard>()>;

    // Bounds of one read: a text larger than 16 MiB is not captured; an image may be as large
    // as a full-size original; a sender silent for a few seconds is given up.
    static constexpr qint64 kMaxTextBytes = Bounds::kMaxCapturedTextBytes;
    static constexpr qint64 kMaxImageBytes = Bounds::kMaxOriginalBytes;
    static constexpr qint64 kMaxHintBytes = 64;
    static constexpr int kReadIdleMs = 3000;
    static constexpr int kReadTotalMs = 30000;
    static constexpr int kWriteIdleMs = 10000;

    // nullptr, with the reason in `why`, when the compositor offers no data-control manager or
    // no seat. `fallback` makes the pasteboard that takes over if the connection is lost.
    static std::unique_ptr<WaylandPasteboard> create(std::shared_ptr<WaylandConnection> connection,
                                                     FallbackFactory fallback, QString *why);
    ~WaylandPasteboard() override;

    // The data-control manager in use ("ext_data_control_manager_v1", ...).
    QByteArray protocolName() const;
    bool isOnFallback() const { return m_fallback != nullptr; }

    qint64 changeCount() const override { return m_changeCount; }
    void readContent(QObject *context, ContentHandler done) override;

    void clearContents() override;
    void writeText(const QString &text) override;
    void writeImage(const QImage &image) override;
    void writeEncodedImage(const QByteArray &bytes, const QByteArray &png) override;
    void writeSelectionText(const QString &text) override;
    // Our PRIMARY reaches X11 applications (terminals pasting on Shift+Insert) only once the
    // compositor's bridge has taken the X11 selection for it: this waits for that, at most
    // kSelectionServedWaitMs.
    void whenSelectionIsServed(QObject *context, std::function<void()> ready) override;
    static constexpr int kSelectionServedWaitMs = 250;

private:
    struct Offer;
    struct Source;
    class Read;
    using Formats = QList<QPair<QByteArray, QFuture<QByteArray>>>;

    WaylandPasteboard(std::shared_ptr<WaylandConnection> connection, DataControlProtocol::Choice choice,
                      FallbackFactory fallback);
    bool primaryIsServed() const;
    bool bindDevice(QString *why);

    static void onDataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer);
    static void onSelection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer);
    static void onFinished(void *data, zwlr_data_control_device_v1 *);
    static void onPrimarySelection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer);
    static void onOfferType(void *data, zwlr_data_control_offer_v1 *, const char *mimeType);
    static void onSend(void *data, zwlr_data_control_source_v1 *, const char *mimeType, int32_t fd);
    static void onCancelled(void *data, zwlr_data_control_source_v1 *);

    std::shared_ptr<Offer> takeIncoming(zwlr_data_control_offer_v1 *offer);
    void selectionChanged(std::shared_ptr<Offer> offer);
    void endStuckRead();
    void offer(Formats formats, ClipboardContent own, bool primary);
    // Hands a write to the X11 clipboard once it has taken over; false while there is none.
    bool wroteToFallback(const std::function<void(Pasteboard &)> &write);
    void sendData(Source *source, const QByteArray &mimeType, int fd);
    void cancelled(Source *source);
    void countChange();
    void fallBack(const QString &reason);
    void releaseObjects();

    std::shared_ptr<WaylandConnection> m_connection;
    DataControlProtocol::Choice m_choice;
    FallbackFactory m_makeFallback;
    std::unique_ptr<Pasteboard> m_fallback;
    std::shared_ptr<bool> m_alive; // false once the connection is gone: its objects are dead
    wl_seat *m_seat = nullptr;
    wl_proxy *m_manager = nullptr;
    wl_proxy *m_device = nullptr;
    bool m_settingUp = true;
    bool m_lost = false; // the connection or the seat went: nothing is bound any more

    QHash<wl_proxy *, std::shared_ptr<Offer>> m_incoming; // introduced, not yet named
    std::shared_ptr<Offer> m_selection;
    std::vector<std::unique_ptr<Source>> m_sources; // ours, until the compositor cancels them
    Source *m_clipboardSource = nullptr;            // the latest of ours on the clipboard
    QPointer<Read> m_read;                          // the read under way
    qint64 m_changeCount = 0;
    bool m_writingToFallback = false;
    bool m_toldNoPrimary = false;
    // The X11 PRIMARY, watched from our last PRIMARY offer until the compositor's bridge takes
    // it (none: nothing to wait for).
    std::unique_ptr<X11SelectionWatch> m_x11Primary;
};
