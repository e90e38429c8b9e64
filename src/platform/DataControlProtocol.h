#pragma once

#include "platform/WaylandConnection.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

struct wl_interface;
struct wl_proxy;
struct wl_seat;
struct zwlr_data_control_device_v1_listener;
struct zwlr_data_control_offer_v1_listener;
struct zwlr_data_control_source_v1_listener;

// The two data-control protocols that let a clipboard manager watch and write the selections
// without a window or the focus: ext_data_control_v1 (the standard one) and its forerunner
// zwlr_data_control_unstable_v1. They have the same requests, events and arguments in the same
// order, so one code path serves both: this class makes the objects with the right interface
// and sends the requests by their shared opcodes; the listeners (laid out alike) are the wlr
// ones for both.
class DataControlProtocol final
{
public:
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;

    static const DataControlProtocol &ext();
    static const DataControlProtocol &wlr();

    // What to bind among the compositor's globals: the ext manager where offered, else the wlr
    // one (its version 2 adds PRIMARY); nothing when neither is there. The desktop's name plays
    // no part.
    struct Choice
    {
        const DataControlProtocol *protocol = nullptr;
        uint32_t version = 0;
        bool writesPrimary() const { return version >= protocol->m_primarySince; }
    };
    static std::optional<Choice> choose(const QList<WaylandGlobal> &globals);

    QByteArray managerName() const;
    const wl_interface *managerInterface() const { return m_manager; }
    uint32_t highestVersion() const { return m_highestVersion; }

    wl_proxy *createSource(wl_proxy *manager) const;
    wl_proxy *getDevice(wl_proxy *manager, wl_seat *seat) const;
    static void destroyManager(wl_proxy *manager);

    static void addListener(wl_proxy *device, const DeviceListener *listener, void *data);
    static void setSelection(wl_proxy *device, wl_proxy *source);
    static void setPrimarySelection(wl_proxy *device, wl_proxy *source);
    static void destroyDevice(wl_proxy *device);

    static void addListener(wl_proxy *source, const SourceListener *listener, void *data);
    static void offerType(wl_proxy *source, const QByteArray &mimeType);
    static void destroySource(wl_proxy *source);

    static void addListener(wl_proxy *offer, const OfferListener *listener, void *data);
    // The bytes of `mimeType` arrive on the read end of the pipe whose write end is `fd`
    // (libwayland sends a duplicate: the caller closes its own).
    static void receive(wl_proxy *offer, const QByteArray &mimeType, int fd);
    static void destroyOffer(wl_proxy *offer);

private:
    DataControlProtocol(const wl_interface *manager, const wl_interface *device, const wl_interface *source,
                        const wl_interface *offer, uint32_t highestVersion, uint32_t primarySince);

    const wl_interface *m_manager;
    const wl_interface *m_device;
    const wl_interface *m_source;
    const wl_interface *m_offer;
    uint32_t m_highestVersion;
    uint32_t m_primarySince;
};
