#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct wl_display;
struct wl_interface;
struct wl_registry;
class QSocketNotifier;

// One global the compositor announced in its registry.
struct WaylandGlobal
{
    uint32_t name = 0;
    QByteArray interface;
    uint32_t version = 0;
};

// A connection of our own to the Wayland compositor of the session (WAYLAND_DISPLAY), beside
// whatever Qt's windows use (they stay on XWayland). The pieces that must reach native windows
// (the clipboard, the paste keystroke, the focused window) bind their globals through it. Its
// socket is read in the main loop through a notifier, so no call waits on the compositor except
// the one round trip of open(). Requests leave on flush(), which their senders call when done;
// whatever is left leaves when the loop is about to sleep (a processEvents() that does not
// sleep, as QTest::qWait's, sends nothing by itself).
class WaylandConnection final : public QObject
{
    Q_OBJECT

public:
    // Connects and reads the registry's globals (one round trip, bounded by `timeoutMs`);
    // nullptr when no compositor is named or none answers in time, with the reason in `error`.
    static std::unique_ptr<WaylandConnection> open(QString *error, int timeoutMs = 2000);
    ~WaylandConnection() override;

    wl_display *display() const { return m_display; }
    bool isConnected() const { return !m_lost; }

    const QList<WaylandGlobal> &globals() const { return m_globals; }
    // The first global of this interface, if the compositor offers one.
    std::optional<WaylandGlobal> global(const QByteArray &interface) const;

    // Binds the global of `interface` at the highest version both sides know (at most
    // `maxVersion`); nullptr when it is not offered or only below `minVersion`. The object's
    // version is wl_proxy_get_version() of the result.
    void *bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion = 1);
    template<typename T>
    T *bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion = 1)
    {
        return static_cast<T *>(bind(interface, maxVersion, minVersion));
    }

    // Waits until the compositor has handled every request sent so far (events dispatched on
    // the way), at most `timeoutMs`. For set-up and tests only: it holds up the calling thread.
    bool roundtrip(int timeoutMs = 2000);
    // Sends what is queued now rather than before the loop next sleeps.
    void flush();

signals:
    // The compositor went away or closed the connection on a protocol error; emitted once. The
    // objects bound through it are dead: their owners stop using them and destroy them.
    void lost(const QString &reason);
    void globalAdded(const WaylandGlobal &global);
    void globalRemoved(uint32_t name);

private:
    explicit WaylandConnection(wl_display *display);

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);

    void startWatching();
    void readEvents();
    void dispatchAndFlush();
    void checkForLoss();
    QString lossReason() const;

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    QList<WaylandGlobal> m_globals;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr; // only while the socket's buffer is full
    QMetaObject::Connection m_beforeSleep;
    bool m_lost = false;
};
