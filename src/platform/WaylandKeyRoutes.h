#pragma once

#include "platform/RoutingKeySynthesizer.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class WaylandConnection;

// Which ways into native windows a Wayland session has, chosen by the globals its compositor
// offers (never by the desktop's name), and the router built from them.
namespace WaylandKeyRoutes {

enum class Native { VirtualKeyboard, FakeInput, Portal };

// The version the compositor offers of an interface, 0 for none.
using OfferedVersion = std::function<uint32_t(const char *interface)>;
using MakeSynthesizer = std::function<std::unique_ptr<KeySynthesizer>()>;

// The ways there are, the preferred first: the virtual keyboard (it types in the user's own
// keymap), KWin's fake input (keys since its version 4), the RemoteDesktop portal (it may ask
// the user first) last, when `withPortal`.
QList<Native> available(const OfferedVersion &offered, bool withPortal);

// The router of `connection`'s session: XTEST for X11 windows, the ways above for native ones, the
// compositor's window list where offered. `makePortal` makes the portal's synthesizer, nullptr
// when no portal answers; it may be empty. When `connection` is lost, the router hears of it
// (RoutingKeySynthesizer::compositorLost()).
std::unique_ptr<RoutingKeySynthesizer> makeRouter(WaylandConnection &connection, const MakeSynthesizer &makePortal);

} // namespace WaylandKeyRoutes
