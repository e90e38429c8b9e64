// The process-wide accessors, reaching the services and desktop pieces of the AppServices
// alive now, for the callers not yet handed their AppServices. A piece installed with a
// setter (a test's fake) is given out instead until it is removed again.
#include "core/AppConfig.h"
#include "platform/Compositor.h"
#include "platform/PackageVerifier.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
#include "platform/WindowFocus.h"
#include "services/APIService.h"
#include "services/AppServices.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/HotkeyService.h"
#include "services/HttpClient.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "services/SettingsManager.h"
#include "services/UpdateService.h"
#include "services/WebSocketService.h"

namespace {

Pasteboard *g_pasteboard = nullptr;
UrlOpener *g_urlOpener = nullptr;
WindowFocus *g_windowFocus = nullptr;
Compositor *g_compositor = nullptr;
PackageVerifier *g_packageVerifier = nullptr;

} // namespace

AppConfig &AppConfig::shared() { return AppServices::current().config(); }
HttpClient &HttpClient::shared() { return AppServices::current().http(); }
DraftManager &DraftManager::shared() { return AppServices::current().drafts(); }
SettingsManager &SettingsManager::shared() { return AppServices::current().settings(); }
LocalCacheManager &LocalCacheManager::shared() { return AppServices::current().localCache(); }
AuthService &AuthService::shared() { return AppServices::current().auth(); }
APIService &APIService::shared() { return AppServices::current().api(); }
ImageCacheService &ImageCacheService::shared() { return AppServices::current().imageCache(); }
WebSocketService &WebSocketService::shared() { return AppServices::current().webSocket(); }
UpdateService &UpdateService::shared() { return AppServices::current().update(); }
ClipboardWatcher &ClipboardWatcher::shared() { return AppServices::current().watcher(); }
HotkeyService &HotkeyService::shared() { return AppServices::current().hotkey(); }

Pasteboard &Pasteboard::general()
{
    return g_pasteboard ? *g_pasteboard : AppServices::current().pasteboard();
}

void Pasteboard::setGeneral(Pasteboard *pasteboard) { g_pasteboard = pasteboard; }

UrlOpener &UrlOpener::shared()
{
    return g_urlOpener ? *g_urlOpener : AppServices::current().urlOpener();
}

void UrlOpener::setShared(UrlOpener *opener) { g_urlOpener = opener; }

WindowFocus &WindowFocus::shared()
{
    return g_windowFocus ? *g_windowFocus : AppServices::current().windowFocus();
}

void WindowFocus::setShared(WindowFocus *focus) { g_windowFocus = focus; }

Compositor &Compositor::shared()
{
    return g_compositor ? *g_compositor : AppServices::current().compositor();
}

void Compositor::setShared(Compositor *compositor) { g_compositor = compositor; }

PackageVerifier &PackageVerifier::shared()
{
    return g_packageVerifier ? *g_packageVerifier : AppServices::current().packageVerifier();
}

void PackageVerifier::setShared(PackageVerifier *verifier) { g_packageVerifier = verifier; }
