#include "platform/PlatformParts.h"

#include "core/Log.h"
#include "platform/Accessibility.h"
#include "platform/BundleIdentifier.h"
#include "platform/CombinedGlobalHotkey.h"
#include "platform/Compositor.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/Ed25519PackageVerifier.h"
#include "platform/GlobalHotkey.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyTap.h"
#include "platform/KeychainSecretStore.h"
#include "platform/PortalGlobalShortcut.h"
#include "platform/RemoteDesktopKeySynthesizer.h"
#include "platform/SystemPasteboard.h"
#include "platform/WaylandAccessibility.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandKeyRoutes.h"
#include "platform/WaylandPasteboard.h"
#include "platform/WindowFocus.h"
#include "platform/X11Accessibility.h"
#include "platform/X11Compositor.h"
#include "platform/X11GlobalHotkey.h"
#include "platform/X11KeySynthesizer.h"
#include "platform/X11KeyTap.h"
#include "platform/X11WindowFocus.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace {

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Platforms other than X11 (Wayland, the offscreen platform of the widget tests) always
// composite their windows.
class AlwaysCompositing final : public Compositor
{
public:
    bool isRunning() const override { return true; }
};

// Where no window system can be asked (the offscreen platform), nothing is known or handed.
class NoWindowFocus final : public WindowFocus
{
public:
    quint64 activeWindow() override { return 0; }
    bool activate(quint64) override { return false; }
};

std::unique_ptr<Compositor> desktopCompositor()
{
    if (isX11()) {
        if (auto *x11 = X11Compositor::create())
            return std::unique_ptr<Compositor>(x11);
    }
    return std::make_unique<AlwaysCompositing>();
}

std::unique_ptr<WindowFocus> desktopWindowFocus()
{
    if (isX11()) {
        if (auto *x11 = X11WindowFocus::create())
            return std::unique_ptr<WindowFocus>(x11);
    }
    return std::make_unique<NoWindowFocus>();
}

// Under a Wayland session the X11 grab sees keys only over X11 windows; the desktop's shortcut
// portal, where it binds, covers the native ones.
std::unique_ptr<GlobalHotkey> desktopGlobalHotkey()
{
    auto x11 = std::make_unique<X11GlobalHotkey>();
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return x11;
    return std::make_unique<CombinedGlobalHotkey>(std::move(x11), std::make_unique<PortalGlobalShortcut>());
}

// Under a Wayland session whose compositor offers a data-control manager the clipboard is
// watched and written through it, and the X11 watcher stays off (it would count the same copy
// twice, and its reads are what the compositor's bridge refuses); otherwise the X11 clipboard.
std::unique_ptr<Pasteboard> desktopPasteboard(const std::shared_ptr<WaylandConnection> &wayland)
{
    auto x11 = [] { return std::make_unique<SystemPasteboard>(); };
    if (!wayland)
        return x11();
    QString why;
    if (auto board = WaylandPasteboard::create(wayland, x11, &why))
        return board;
    qCWarning(lcWayland).noquote() << u"No Wayland clipboard (" % why % u"): the clipboard goes through X11";
    return x11();
}

template<typename Piece, typename Make>
void fillIn(std::unique_ptr<Piece> &piece, Make make)
{
    if (!piece)
        piece = make();
}

} // namespace

PlatformParts::PlatformParts() = default;
PlatformParts::PlatformParts(PlatformParts &&) noexcept = default;
PlatformParts &PlatformParts::operator=(PlatformParts &&) noexcept = default;
PlatformParts::~PlatformParts() = default;

void PlatformParts::fillInWaylandKeys()
{
    // Our windows are X11 windows; in a Wayland session the keystroke must reach native ones too.
    if (keySynthesizer || !isX11())
        return;
    if (!waylandConnection)
        return;
    auto router = WaylandKeyRoutes::makeRouter(*waylandConnection, makePortalKeySynthesizer);
    if (!accessibility)
        accessibility = std::make_unique<WaylandAccessibility>(*router, std::make_unique<X11Accessibility>());
    keySynthesizer = std::move(router);
}

void PlatformParts::fillInFromDesktop(const AppConfig &config)
{
    if (!waylandConnection && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        QString why;
        waylandConnection = WaylandConnection::open(&why);
        if (!waylandConnection)
            qCWarning(lcWayland).noquote() << u"No connection to the Wayland compositor: " % why;
    }
    fillIn(pasteboard, [this] { return desktopPasteboard(waylandConnection); });
    fillIn(urlOpener, [] { return std::make_unique<DesktopUrlOpener>(); });
    fillIn(secretStore, [] { return std::make_unique<KeychainSecretStore>(BundleIdentifier::value()); });
    // The X11 hotkey, synthesizer and tap report a missing X display when they are used.
    fillIn(globalHotkey, desktopGlobalHotkey);
    // The portal's grant is kept in the keyring, beside the session token. The keyring outlives
    // the synthesizer: declared before keySynthesizer, it is destroyed after it.
    if (!makePortalKeySynthesizer)
        makePortalKeySynthesizer = [keyring = secretStore.get()] {
            return RemoteDesktopKeySynthesizer::ifOffered(QDBusConnection::sessionBus(), keyring);
        };
    fillInWaylandKeys();
    fillIn(keySynthesizer, [] { return std::make_unique<X11KeySynthesizer>(); });
    fillIn(accessibility, [] { return std::make_unique<X11Accessibility>(); });
    fillIn(windowFocus, desktopWindowFocus);
    fillIn(compositor, desktopCompositor);
    fillIn(packageVerifier, [&config] { return std::make_unique<Ed25519PackageVerifier>(config); });
    if (!makeKeyTap)
        makeKeyTap = [] { return std::make_unique<X11KeyTap>(); };
}
