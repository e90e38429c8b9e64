#include "platform/WaylandConnection.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>

namespace {
constexpr wl_registry_listener kRegistryListener{
    [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
        Q_UNUSED(registry);
        static_cast<QList<WaylandGlobal> *>(data)->append({name, QByteArray(interface), version});
    },
    [](void *data, wl_registry *, uint32_t name) {
        static_cast<QList<WaylandGlobal> *>(data)->removeIf([name](const WaylandGlobal &g) { return g.name == name; });
    }};
} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(QString *error, int)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (error)
            *error = QStringLiteral("no Wayland compositor is named");
        return nullptr;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        if (error)
            *error = QStringLiteral("the Wayland compositor does not answer");
        return nullptr;
    }
    return std::unique_ptr<WaylandConnection>(new WaylandConnection(display));
}

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display)
{
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, &m_globals);
    wl_display_roundtrip(m_display);
    m_readNotifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
}

WaylandConnection::~WaylandConnection()
{
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

std::optional<WaylandGlobal> WaylandConnection::global(const QByteArray &interface) const
{
    for (const WaylandGlobal &g : m_globals) {
        if (g.interface == interface)
            return g;
    }
    return std::nullopt;
}

void *WaylandConnection::bind(const wl_interface *interface, uint32_t maxVersion, uint32_t minVersion)
{
    const auto found = global(QByteArray(interface->name));
    if (!found || found->version < minVersion)
        return nullptr;
    return wl_registry_bind(m_registry, found->name, interface, std::min({maxVersion, found->version, uint32_t(interface->version)}));
}

bool WaylandConnection::roundtrip(int)
{
    return wl_display_roundtrip(m_display) >= 0;
}

void WaylandConnection::flush()
{
    wl_display_flush(m_display);
}

void WaylandConnection::readEvents()
{
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    if (wl_display_read_events(m_display) < 0) {
        m_readNotifier->setEnabled(false);
        return;
    }
    wl_display_dispatch_pending(m_display);
    wl_display_flush(m_display);
}
