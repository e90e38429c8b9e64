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

// A connection of our own to the Wayland compositor of the session (WAYLAND_DISPLAY), its
// events read and dispatched in the main loop as they arrive.
class WaylandConnection final : public QObject
{
    Q_OBJECT

public:
    // nullptr when no compositor is named or none answers, with the reason in `error`.
    static std::unique_ptr<WaylandConnection> open(QString *error, int timeoutMs = 2000);
    ~WaylandConnection() override;

    wl_display *display() const { return m_display; }
    std::optional<WaylandGlobal> global(const QByteArray &interface) const;
    // Binds the global of `interface` at the highest version both sides know (at most
    // `maxVersion`); nullptr when it is not offered or only below `minVersion`.
    void *bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion = 1);
    template<typename T>
    T *bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion = 1)
    {
        return static_cast<T *>(bind(interface, maxVersion, minVersion));
    }
    bool roundtrip(int timeoutMs = 2000);
    void flush();

private:
    explicit WaylandConnection(wl_display *display);
    void readEvents();

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    QList<WaylandGlobal> m_globals;
    QSocketNotifier *m_readNotifier = nullptr;
};
