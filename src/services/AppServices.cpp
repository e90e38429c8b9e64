/*
 * Builds and tears down the application's object graph. The constructor completes the platform
 * pieces, registers the instance as current and creates each service after the ones it depends on.
 * The destructor aborts pending HTTP exchanges, resets the services in reverse order and restores
 * the previously current instance.
 */
#include "services/AppServices.h"

#include "core/AppConfig.h"
#include "platform/Accessibility.h"
#include "platform/Compositor.h"
#include "platform/GlobalHotkey.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyTap.h"
#include "platform/PackageVerifier.h"
#include "platform/Pasteboard.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "platform/WindowFocus.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/HotkeyService.h"
#include "services/HttpClient.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "services/UpdateService.h"
#include "services/WebSocketService.h"

namespace {

AppServices *g_current = nullptr;

} // namespace

AppServices::AppServices(PlatformParts platform)
    : m_config(std::make_unique<AppConfig>())
    , m_platform(std::move(platform))
{
    // This runs before any service is made, so the services receive filled-in desktop pieces.
    m_platform.fillInFromDesktop(*m_config);

    // Saving the previous pointer lets a nested instance, as in a test, hand current() back when
    // it is destroyed.
    m_previous = g_current;
    g_current = this;

    // HttpClient comes first because AuthService, APIService and UpdateService hold references to
    // it; AuthService precedes APIService, and APIService precedes ClipboardWatcher, for the same
    // reason.
    m_http = std::make_unique<HttpClient>();
    m_drafts = std::make_unique<DraftManager>();
    m_settings = std::make_unique<SettingsManager>(*m_drafts);
    m_localCache = std::make_unique<LocalCacheManager>();
    m_auth = std::make_unique<AuthService>(*m_http, *m_config, *m_platform.secretStore, *m_platform.urlOpener);
    m_api = std::make_unique<APIService>(*m_http, *m_auth, *m_config);
    m_webSocket = std::make_unique<WebSocketService>(*m_config);
    m_update = std::make_unique<UpdateService>(*m_http, *m_auth, *m_config, *m_platform.packageVerifier);
    m_watcher = std::make_unique<ClipboardWatcher>(*m_platform.pasteboard, *m_settings, *m_api, *m_auth, *m_drafts);
    // The global hotkey moves into the hotkey service, so m_platform no longer holds it.
    m_hotkey = std::make_unique<HotkeyService>(std::move(m_platform.globalHotkey));
}

AppServices::~AppServices()
{
    // What is still under way ends now as a failure, while everything its awaiting code may
    // touch still exists.
    m_http->abortPending();

    m_hotkey.reset();
    m_watcher.reset();
    m_update.reset();
    m_webSocket.reset();
    // The image cache is reset here too, though it may never have been created.
    m_imageCache.reset();
    m_api.reset();
    m_auth.reset();
    m_localCache.reset();
    m_settings.reset();
    m_drafts.reset();
    m_http.reset();
    // The desktop pieces go next, and the configuration (which the package check reads) last.

    g_current = m_previous;
}

ImageCacheService &AppServices::imageCache() const
{
    // It is created on the first call, even from const code, because the member is mutable.
    if (!m_imageCache)
        m_imageCache = std::make_unique<ImageCacheService>(SupportFolder::file(QStringLiteral("ImageCache")));
    return *m_imageCache;
}

std::unique_ptr<KeyTap> AppServices::makeKeyTap() const
{
    return m_platform.makeKeyTap();
}

AppServices &AppServices::current()
{
    // qFatal ends the process when no instance exists, either before the first is built or after
    // the outermost is destroyed.
    if (!g_current)
        qFatal("No AppServices has been built yet");
    return *g_current;
}

// The window system's facts that drawing code reads wherever it is.
Compositor &Compositor::shared()
{
    return AppServices::current().compositor();
}

// Like Compositor::shared, this resolves through the innermost live instance.
WindowFocus &WindowFocus::shared()
{
    return AppServices::current().windowFocus();
}
