#pragma once

#include "platform/PlatformParts.h"

#include <memory>

class APIService;
class Accessibility;
class AppConfig;
class AuthService;
class ClipboardWatcher;
class Compositor;
class DraftManager;
class GlobalHotkey;
class HotkeyService;
class HttpClient;
class ImageCacheService;
class KeySynthesizer;
class KeyTap;
class LocalCacheManager;
class PackageVerifier;
class Pasteboard;
class SecretStore;
class SettingsManager;
class UpdateService;
class UrlOpener;
class WebSocketService;
class WindowFocus;

// The composition root: the one owner of every service of the application and of the desktop
// pieces they use. It is built once after the QApplication and destroyed before it; whoever
// needs a service is handed this object (or the service itself) by reference.
//
// The accessors are named after the services:
//   api()        APIService         auth()       AuthService        webSocket()  WebSocketService
//   watcher()    ClipboardWatcher   hotkey()     HotkeyService      imageCache() ImageCacheService
//   update()     UpdateService      settings()   SettingsManager    drafts()     DraftManager
//   localCache() LocalCacheManager  http()       HttpClient         config()     AppConfig
// and the desktop pieces: pasteboard(), urlOpener(), secretStore(), keySynthesizer(),
// accessibility(), windowFocus(), compositor(), packageVerifier(), makeKeyTap() (the global
// hotkey belongs to the hotkey service).
class AppServices final
{
public:
    // Builds every service in the order they depend on one another. Pieces left empty in
    // `platform` are filled with the desktop's (PlatformParts::desktop() for the application).
    explicit AppServices(PlatformParts platform);
    // Ends the network exchanges still under way while every service still exists, then
    // destroys the services in the reverse order of their construction.
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    AppConfig &config() const { return *m_config; }
    HttpClient &http() const { return *m_http; }
    DraftManager &drafts() const { return *m_drafts; }
    SettingsManager &settings() const { return *m_settings; }
    LocalCacheManager &localCache() const { return *m_localCache; }
    AuthService &auth() const { return *m_auth; }
    APIService &api() const { return *m_api; }
    // Made on first use: its creation makes the cache folder and says where it is.
    ImageCacheService &imageCache() const;
    WebSocketService &webSocket() const { return *m_webSocket; }
    UpdateService &update() const { return *m_update; }
    ClipboardWatcher &watcher() const { return *m_watcher; }
    HotkeyService &hotkey() const { return *m_hotkey; }

    Pasteboard &pasteboard() const { return *m_platform.pasteboard; }
    UrlOpener &urlOpener() const { return *m_platform.urlOpener; }
    SecretStore &secretStore() const { return *m_platform.secretStore; }
    KeySynthesizer &keySynthesizer() const { return *m_platform.keySynthesizer; }
    Accessibility &accessibility() const { return *m_platform.accessibility; }
    WindowFocus &windowFocus() const { return *m_platform.windowFocus; }
    Compositor &compositor() const { return *m_platform.compositor; }
    PackageVerifier &packageVerifier() const { return *m_platform.packageVerifier; }
    // Our own connection to the Wayland compositor; null outside a Wayland session.
    const std::shared_ptr<WaylandConnection> &waylandConnection() const { return m_platform.waylandConnection; }
    // A new tap for a key recorder that opens.
    std::unique_ptr<KeyTap> makeKeyTap() const;

    // The instance alive now (the innermost when a test builds one inside another), for the
    // drawing code that reads the compositor and the active window.
    static AppServices &current();

private:
    std::unique_ptr<AppConfig> m_config;
    PlatformParts m_platform;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<DraftManager> m_drafts;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<LocalCacheManager> m_localCache;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<APIService> m_api;
    mutable std::unique_ptr<ImageCacheService> m_imageCache;
    std::unique_ptr<WebSocketService> m_webSocket;
    std::unique_ptr<UpdateService> m_update;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    std::unique_ptr<HotkeyService> m_hotkey;
    AppServices *m_previous = nullptr;
};
