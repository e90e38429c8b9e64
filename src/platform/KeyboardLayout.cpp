#include "platform/KeyboardLayout.h"

#include "platform/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// One connection for the whole run, opened on first use; it only reads the keyboard mapping.
X11Connection *connection()
{
    static const std::unique_ptr<X11Connection> shared = X11Connection::open(nullptr);
    return shared.get();
}

} // namespace

namespace KeyboardLayout {

std::optional<quint32> unshiftedKeysym(quint32 nativeScanCode)
{
    // X key codes lie in 8..255; anything else is not a hardware key of this server.
    if (nativeScanCode < 8 || nativeScanCode > 255)
        return std::nullopt;
    X11Connection *x11 = connection();
    if (!x11)
        return std::nullopt;
    const KeySym keysym = XkbKeycodeToKeysym(x11->display(), KeyCode(nativeScanCode), 0, 0);
    if (keysym == NoSymbol)
        return std::nullopt;
    return quint32(keysym);
}

} // namespace KeyboardLayout
