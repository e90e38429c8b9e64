#pragma once

#include <functional>
#include <memory>

class Accessibility;
class AppConfig;
class Compositor;
class GlobalHotkey;
class KeySynthesizer;
class KeyTap;
class PackageVerifier;
class Pasteboard;
class SecretStore;
class UrlOpener;
class WaylandConnection;
class WindowFocus;

// The desktop pieces the application stands on, one owner for all of them. The application
// leaves them all to fillInFromDesktop(); a test sets the fakes it wants and lets it add the rest.
struct PlatformParts
{
    // Our own connection to the session's Wayland compositor, shared by every piece that must
    // reach native windows (they bind their globals through it); null outside a Wayland session
    // or when the compositor does not answer. Opened first by fillInFromDesktop().
    std::shared_ptr<WaylandConnection> waylandConnection;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<SecretStore> secretStore;
    std::unique_ptr<GlobalHotkey> globalHotkey;
    std::unique_ptr<KeySynthesizer> keySynthesizer;
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<WindowFocus> windowFocus;
    std::unique_ptr<Compositor> compositor;
    std::unique_ptr<PackageVerifier> packageVerifier;
    // The paste keystroke through the RemoteDesktop portal, for a Wayland session whose
    // compositor offers no way of its own; returns nullptr when no portal answers.
    std::function<std::unique_ptr<KeySynthesizer>()> makePortalKeySynthesizer;
    // Every key recorder listens through a tap of its own, made when it opens.
    std::function<std::unique_ptr<KeyTap>()> makeKeyTap;

    PlatformParts();
    PlatformParts(PlatformParts &&) noexcept;
    PlatformParts &operator=(PlatformParts &&) noexcept;
    ~PlatformParts();

    // Gives every piece still missing the desktop's (X11 where the platform is xcb); needs the
    // QApplication. The package check reads its keys from `config`.
    void fillInFromDesktop(const AppConfig &config);

private:
    void fillInWaylandKeys();
};
