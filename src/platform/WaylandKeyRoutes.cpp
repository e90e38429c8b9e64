/*
 * Picks the key synthesizer for native Wayland windows and builds the router around it.
 * available() lists the usable ways in preference order from offered versions; makeRouter keeps
 * the first way that yields a synthesizer, adds XTEST and the toplevel list, waits one round trip,
 * and forwards the connection's loss with whether the chosen way depended on it.
 */
#include "platform/WaylandKeyRoutes.h"

#include "platform/KdeFakeInput.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandToplevels.h"
#include "platform/WaylandVirtualKeyboard.h"
#include "platform/X11KeySynthesizer.h"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace WaylandKeyRoutes {

namespace {

constexpr uint32_t kToplevelVersion = 3;

// Both globals are needed; when only one binds, it is destroyed at once so no half-made pair stays
// bound.
std::unique_ptr<KeySynthesizer> makeVirtualKeyboard(WaylandConnection &connection)
{
    auto *manager = connection.bind<zwp_virtual_keyboard_manager_v1>(&zwp_virtual_keyboard_manager_v1_interface, 1);
    auto *seat = connection.bind<wl_seat>(&wl_seat_interface, 1);
    if (!manager || !seat) {
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        return nullptr;
    }
    return std::make_unique<WaylandVirtualKeyboard>(connection.display(), manager, seat);
}

std::unique_ptr<KeySynthesizer> makeFakeInput(WaylandConnection &connection)
{
    // Minimum and maximum are both kKeysSince, so the object is bound at exactly that version or
    // not at all.
    auto *fakeInput = connection.bind<org_kde_kwin_fake_input>(&org_kde_kwin_fake_input_interface, KdeFakeInput::kKeysSince,
                                                         KdeFakeInput::kKeysSince);
    if (!fakeInput)
        return nullptr;
    return std::make_unique<KdeFakeInput>(connection.display(), fakeInput);
}

std::unique_ptr<ToplevelFocus> makeToplevels(WaylandConnection &connection)
{
    auto *manager = connection.bind<zwlr_foreign_toplevel_manager_v1>(&zwlr_foreign_toplevel_manager_v1_interface,
                                                               kToplevelVersion);
    if (!manager)
        return nullptr;
    return std::make_unique<WaylandToplevels>(connection.display(), manager);
}

} // namespace

QList<Native> available(const OfferedVersion &offered, bool withPortal)
{
    QList<Native> ways;
    // Example: manager and seat offered, fake input below kKeysSince and a portal maker given
    // yields VirtualKeyboard then Portal.
    if (offered(zwp_virtual_keyboard_manager_v1_interface.name) > 0 && offered(wl_seat_interface.name) > 0)
        ways << Native::VirtualKeyboard;
    if (offered(org_kde_kwin_fake_input_interface.name) >= KdeFakeInput::kKeysSince)
        ways << Native::FakeInput;
    if (withPortal)
        ways << Native::Portal;
    return ways;
}

std::unique_ptr<RoutingKeySynthesizer> makeRouter(WaylandConnection &connection, const MakeSynthesizer &makePortal)
{
    RoutingKeySynthesizer::Routes routes;
    auto x11 = std::make_unique<X11KeySynthesizer>();
    X11KeySynthesizer *x11Keys = x11.get();
    routes.x11 = std::move(x11);
    // The raw pointer stays valid because routes, and then the router, own the X11 synthesizer
    // this lambda sits beside.
    routes.x11HasFocus = [x11Keys] { return x11Keys->x11WindowHasFocus(); };
    const auto offered = [&connection](const char *interface) {
        const auto global = connection.global(QByteArray(interface));
        return global ? global->version : 0u;
    };
    // Only the first way that works is made: a portal session may ask the user.
    bool throughConnection = false; // whether the way made dies with the connection
    // An empty makePortal leaves the portal out of the list, so it is never called.
    for (const Native way : available(offered, bool(makePortal))) {
        std::unique_ptr<KeySynthesizer> native = way == Native::VirtualKeyboard ? makeVirtualKeyboard(connection)
                                                 : way == Native::FakeInput     ? makeFakeInput(connection)
                                                                                : makePortal();
        if (native) {
            routes.native.push_back(std::move(native));
            // Only the virtual keyboard and fake input live on the connection; a portal session
            // outlives its loss.
            throughConnection = way != Native::Portal;
            break;
        }
    }
    routes.toplevels = makeToplevels(connection);
    // The keymap of the seat and the windows' states arrive before the first paste needs them.
    connection.roundtrip();
    auto router = std::make_unique<RoutingKeySynthesizer>(std::move(routes));
    RoutingKeySynthesizer *keys = router.get();
    QObject::connect(&connection, &WaylandConnection::lost, keys, [keys, throughConnection](const QString &reason) {
        keys->compositorLost(reason, throughConnection);
    });
    return router;
}

} // namespace WaylandKeyRoutes
