/*
 * Drives both Wayland data-control protocols through one set of calls. Each of the two shared
 * instances records the four interfaces of its protocol, the highest version this code binds and
 * the version from which the primary selection can be set. choose picks one instance from the
 * compositor's globals. Requests that create objects then use that instance's interfaces, while
 * every other request is static and sent by the wlr opcode, which the static_asserts show equal to
 * the ext one.
 */
#include "platform/DataControlProtocol.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>

// The shared code path rests on these: the same opcodes and the same listener layouts.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE == ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
// Equal listener sizes are the check behind handing a wlr listener table to an ext object.
static_assert(sizeof(ext_data_control_device_v1_listener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(ext_data_control_source_v1_listener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(ext_data_control_offer_v1_listener) == sizeof(zwlr_data_control_offer_v1_listener));

namespace {

using Implementation = void (**)(void);

// wl_proxy_add_listener takes the listener as an untyped array of function pointers, so any of the
// three listener structs is cast to that form. The const_cast only meets its non-const parameter.
template<typename Listener>
void listen(wl_proxy *proxy, const Listener *listener, void *data)
{
    wl_proxy_add_listener(proxy, reinterpret_cast<Implementation>(const_cast<Listener *>(listener)), data);
}

// A null proxy is skipped. WL_MARSHAL_FLAG_DESTROY sends the destructor request and destroys the
// client proxy in the same call, so the pointer must not be used afterwards.
void destroyWith(wl_proxy *proxy, uint32_t opcode)
{
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

} // namespace

DataControlProtocol::DataControlProtocol(const wl_interface *manager, const wl_interface *device,
                                         const wl_interface *source, const wl_interface *offer,
                                         uint32_t highestVersion, uint32_t primarySince)
    : m_manager(manager)
    , m_device(device)
    , m_source(source)
    , m_offer(offer)
    , m_highestVersion(highestVersion)
    , m_primarySince(primarySince)
{
}

const DataControlProtocol &DataControlProtocol::ext()
{
    // Version 1 is both the highest version bound and the first one with the primary selection.
    static const DataControlProtocol protocol(&ext_data_control_manager_v1_interface,
                                              &ext_data_control_device_v1_interface,
                                              &ext_data_control_source_v1_interface,
                                              &ext_data_control_offer_v1_interface, 1, 1);
    return protocol;
}

const DataControlProtocol &DataControlProtocol::wlr()
{
    // Bound at most at version 2; setting the primary selection needs the version named by the
    // generated constant.
    static const DataControlProtocol protocol(&zwlr_data_control_manager_v1_interface,
                                              &zwlr_data_control_device_v1_interface,
                                              &zwlr_data_control_source_v1_interface,
                                              &zwlr_data_control_offer_v1_interface, 2,
                                              ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION_SINCE_VERSION);
    return protocol;
}

QByteArray DataControlProtocol::managerName() const
{
    return QByteArray(m_manager->name);
}

std::optional<DataControlProtocol::Choice> DataControlProtocol::choose(const QList<WaylandGlobal> &globals)
{
    // ext is tried first, so wlr is chosen only when ext is not offered. The version is capped at
    // what this code knows: a wlr global offered at version 1 gives 1, and one offered at 3 gives
    // 2.
    for (const DataControlProtocol *protocol : {&ext(), &wlr()}) {
        const QByteArray name = protocol->managerName();
        const auto offered = std::find_if(globals.cbegin(), globals.cend(),
                                          [&](const WaylandGlobal &global) { return global.interface == name; });
        // A global advertised at version 0 is treated as not offered.
        if (offered != globals.cend() && offered->version >= 1)
            return Choice{protocol, std::min(offered->version, protocol->m_highestVersion)};
    }
    return std::nullopt;
}

wl_proxy *DataControlProtocol::createSource(wl_proxy *manager) const
{
    // The interface argument makes the new proxy this protocol's source. The trailing null fills
    // the new_id slot, and the new object takes the manager's version.
    return wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE, m_source,
                                  wl_proxy_get_version(manager), 0, nullptr);
}

wl_proxy *DataControlProtocol::getDevice(wl_proxy *manager, wl_seat *seat) const
{
    // Arguments follow the request's order: the new_id placeholder, then the seat.
    return wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE, m_device,
                                  wl_proxy_get_version(manager), 0, nullptr, seat);
}

void DataControlProtocol::destroyManager(wl_proxy *manager)
{
    destroyWith(manager, ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
}

void DataControlProtocol::addListener(wl_proxy *device, const DeviceListener *listener, void *data)
{
    listen(device, listener, data);
}

void DataControlProtocol::setSelection(wl_proxy *device, wl_proxy *source)
{
    // No new object is made, so the interface argument is null.
    wl_proxy_marshal_flags(device, ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                           wl_proxy_get_version(device), 0, source);
}

void DataControlProtocol::setPrimarySelection(wl_proxy *device, wl_proxy *source)
{
    wl_proxy_marshal_flags(device, ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION, nullptr,
                           wl_proxy_get_version(device), 0, source);
}

void DataControlProtocol::destroyDevice(wl_proxy *device)
{
    destroyWith(device, ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
}

void DataControlProtocol::addListener(wl_proxy *source, const SourceListener *listener, void *data)
{
    listen(source, listener, data);
}

void DataControlProtocol::offerType(wl_proxy *source, const QByteArray &mimeType)
{
    // QByteArray's constData is NUL-terminated, which the string argument needs.
    wl_proxy_marshal_flags(source, ZWLR_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, wl_proxy_get_version(source), 0,
                           mimeType.constData());
}

void DataControlProtocol::destroySource(wl_proxy *source)
{
    destroyWith(source, ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
}

void DataControlProtocol::addListener(wl_proxy *offer, const OfferListener *listener, void *data)
{
    listen(offer, listener, data);
}

void DataControlProtocol::receive(wl_proxy *offer, const QByteArray &mimeType, int fd)
{
    // The fd goes out as a file-descriptor argument; as the header notes, the caller still closes
    // its own copy.
    wl_proxy_marshal_flags(offer, ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, wl_proxy_get_version(offer), 0,
                           mimeType.constData(), fd);
}

void DataControlProtocol::destroyOffer(wl_proxy *offer)
{
    destroyWith(offer, ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
}
