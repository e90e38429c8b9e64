/*
 * Owns a libwayland display connection driven from the Qt main loop. open() connects and does one
 * blocking round trip so the registry's globals are known before anything binds. Afterwards a read
 * notifier feeds readEvents, while flush() and the loop's aboutToBlock call dispatchAndFlush; a
 * write notifier is enabled only while the outgoing buffer is full. Every path ends in
 * checkForLoss, which latches m_lost on the first display error, stops the notifiers and emits
 * lost on a later turn.
 */
#include "platform/WaylandConnection.h"

#include "core/Log.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {

// Sync callback: sets the bool the round trip passed as listener data, ending its wait.
void markDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener kSyncListener = {&markDone};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// `error` is written only on the paths that return nullptr.
std::unique_ptr<WaylandConnection> WaylandConnection::open(QString *error, int timeoutMs)
{
    // libwayland falls back to "wayland-0" when the variable is unset; a session that names no
    // compositor has none for us.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        *error = QStringLiteral("WAYLAND_DISPLAY is not set");
        return nullptr;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        *error = QStringLiteral("cannot connect to the compositor at WAYLAND_DISPLAY: ") + systemError(errno);
        return nullptr;
    }
    // The constructor queued the registry request; this round trip sends it and dispatches every
    // global announced in reply. On failure the unique_ptr frees the display.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    if (!connection->roundtrip(timeoutMs)) {
        *error = QStringLiteral("the compositor did not answer: ") + connection->lossReason();
        return nullptr;
    }
    connection->startWatching();
    return connection;
}

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display)
{
    // Static because libwayland keeps a pointer to the table for the registry's lifetime; `this`
    // is each callback's data.
    static const wl_registry_listener kRegistryListener = {&WaylandConnection::onGlobal,
                                                           &WaylandConnection::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
}

WaylandConnection::~WaylandConnection()
{
    // The notifiers watch the display's fd, so they go first, and the registry proxy goes before
    // the display it belongs to.
    QObject::disconnect(m_beforeSleep);
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandConnection::onGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    auto *self = static_cast<WaylandConnection *>(data);
    const WaylandGlobal global{name, QByteArray(interface), version};
    self->m_globals.append(global);
    Q_EMIT self->globalAdded(global);
}

void WaylandConnection::onGlobalRemove(void *data, wl_registry *, uint32_t name)
{
    auto *self = static_cast<WaylandConnection *>(data);
    self->m_globals.removeIf([name](const WaylandGlobal &global) { return global.name == name; });
    Q_EMIT self->globalRemoved(name);
}

std::optional<WaylandGlobal> WaylandConnection::global(const QByteArray &interface) const
{
    const auto found = std::find_if(m_globals.cbegin(), m_globals.cend(),
                                    [&](const WaylandGlobal &global) { return global.interface == interface; });
    if (found == m_globals.cend())
        return std::nullopt;
    return *found;
}

void *WaylandConnection::bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion)
{
    const std::optional<WaylandGlobal> offered = global(QByteArray(interface->name));
    // Nothing is bound once the connection is lost, even while the global is still listed.
    if (!offered || m_lost)
        return nullptr;
    // Example: offered version 5, maxVersion 3 and a client header at version 4 bind version 3;
    // with minVersion 4 the result would be nullptr.
    const uint32_t version = std::min({offered->version, maxVersion, uint32_t(interface->version)});
    if (version < minVersion)
        return nullptr;
    return wl_registry_bind(m_registry, offered->name, interface, version);
}

bool WaylandConnection::roundtrip(int timeoutMs)
{
    if (m_lost)
        return false;
    bool done = false;
    // The sync callback fires only after the compositor has processed every earlier request, so
    // `done` marks the round trip complete.
    wl_callback *sync = wl_display_sync(m_display);
    wl_callback_add_listener(sync, &kSyncListener, &done);
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = wl_display_get_fd(m_display);
    bool failed = false;
    while (!done && !failed) {
        // prepare_read fails while events are already queued; those are dispatched first, which
        // may itself complete the sync.
        while (!done && wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0)
                failed = true;
            if (failed)
                break;
        }
        if (done || failed) {
            // prepare_read did not succeed (or was not reached): nothing to cancel.
            break;
        }
        // EAGAIN on flush means the socket is full, so poll also waits for it to become writable
        // and the next pass flushes again.
        const bool bufferFull = wl_display_flush(m_display) < 0 && errno == EAGAIN;
        pollfd watched{fd, short(POLLIN | (bufferFull ? POLLOUT : 0)), 0};
        // The timeout is what remains of the deadline, clamped at 0 so an expired deadline polls
        // without waiting.
        const int ready = ::poll(&watched, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            // A timeout fails the wait; an interrupted poll (EINTR) retries; any other poll error
            // fails.
            failed = ready == 0 || errno != EINTR;
            continue;
        }
        if (watched.revents & POLLIN) {
            if (wl_display_read_events(m_display) < 0)
                failed = true;
        } else {
            wl_display_cancel_read(m_display);
        }
        if (!failed && wl_display_dispatch_pending(m_display) < 0)
            failed = true;
        if (deadline.hasExpired() && !done)
            failed = true;
    }
    // Destroyed on every exit, so a late done event cannot write into the local `done` after this
    // returns.
    wl_callback_destroy(sync);
    // Only a display error latches the connection as lost; a plain timeout leaves it usable.
    checkForLoss();
    return done && !m_lost;
}

void WaylandConnection::flush()
{
    dispatchAndFlush();
}

void WaylandConnection::startWatching()
{
    const int fd = wl_display_get_fd(m_display);
    // Both notifiers are children of this object; the write one starts disabled and
    // dispatchAndFlush enables it only while the buffer is full.
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &WaylandConnection::dispatchAndFlush);
    // Requests made anywhere in a turn (a write to the clipboard, a keystroke) leave together
    // when the loop is about to sleep, the way Qt's own Wayland platform sends them.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        m_beforeSleep = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                &WaylandConnection::dispatchAndFlush);
}

void WaylandConnection::readEvents()
{
    if (m_lost)
        return;
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            checkForLoss();
            return;
        }
    }
    if (wl_display_read_events(m_display) < 0) {
        checkForLoss();
        return;
    }
    dispatchAndFlush();
}

void WaylandConnection::dispatchAndFlush()
{
    if (m_lost)
        return;
    if (wl_display_dispatch_pending(m_display) >= 0) {
        const int sent = wl_display_flush(m_display);
        const bool bufferFull = sent < 0 && errno == EAGAIN;
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(bufferFull);
    }
    checkForLoss();
}

QString WaylandConnection::lossReason() const
{
    const int error = wl_display_get_error(m_display);
    // EPROTO means the compositor closed the connection over a protocol error, whose code,
    // interface and object id libwayland reports.
    if (error == EPROTO) {
        const wl_interface *interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(m_display, &interface, &id);
        return QStringLiteral("protocol error %1 on %2@%3")
            .arg(code)
            .arg(QLatin1String(interface ? interface->name : "an unknown object"))
            .arg(id);
    }
    return error ? systemError(error) : QStringLiteral("no answer in time");
}

void WaylandConnection::checkForLoss()
{
    // Acts only on the first error; later calls return at once, so lost is emitted once.
    if (m_lost || wl_display_get_error(m_display) == 0)
        return;
    m_lost = true;
    const QString reason = lossReason();
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    QObject::disconnect(m_beforeSleep);
    qCWarning(lcWayland).noquote() << u"The connection to the compositor was lost: " % reason;
    // On a later turn: the owners may destroy what they bound, and the connection itself.
    QTimer::singleShot(0, this, [this, reason] { Q_EMIT lost(reason); });
}
