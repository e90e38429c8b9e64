/*
 * Ties the app's start-up, sign-in and windows together. applicationDidFinishLaunching claims the
 * single instance and wires the tray and notification signals. It then reads the stored token, and
 * either starts the session or shows the sign-in window. startApp runs the session steps once per
 * sign-in, and signOut undoes them and clears the per-account caches. The popup, sign-in, settings
 * and search windows are made on demand from AppWindows' factories and held as raw pointers. Each
 * closing path hides its window, schedules it for deletion and resets the pointer. Show requests
 * that arrive before the token is read are held and replayed once.
 */
#include "app/AppDelegate.h"

#include "app/AccessibilityPrompt.h"
#include "app/OAuthCallback.h"
#include "app/SingleInstanceManager.h"
#include "app/StatusItem.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/Pasteboard.h"
#include "services/AppServices.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/HotkeyService.h"
#include "services/ImageCacheService.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "services/WebSocketService.h"
#include "viewmodels/ClipboardPayload.h"
#include "views/components/KeyablePanel.h"
#include "views/components/ModalLoop.h"
#include "views/components/ScreenFit.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <utility>

namespace {

void logStep(const QString &text)
{
    zlog(u"AppDelegate", text);
}

} // namespace

AppDelegate::AppDelegate(AppServices &services, AppWindows windows, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_windows(std::move(windows))
    , m_accessibility(services.accessibility())
    , m_keys(services.keySynthesizer())
    , m_accessibilityPrompt(std::make_unique<AccessibilityPrompt>(m_accessibility))
    , m_singleInstanceName(SingleInstanceManager::defaultSocketName())
{
}

AppDelegate::~AppDelegate()
{
    // Closing paths reset these pointers to null after deleteLater, so only windows still open are
    // deleted here.
    delete m_popupWindow;
    delete m_loginWindow;
    delete m_settingsWindow;
    delete m_searchWindow;
}

// The timers read these values when they are scheduled, so new delays affect only later sign-ins.
void AppDelegate::setDelays(std::chrono::milliseconds accessibilityCheck, std::chrono::milliseconds loginWindowClose)
{
    m_accessibilityDelay = accessibilityCheck;
    m_loginCloseDelay = loginWindowClose;
}

QCoro::Task<bool> AppDelegate::applicationDidFinishLaunching(QStringList urls)
{
    m_singleInstance = new SingleInstanceManager(m_singleInstanceName, this);
    // When another copy already runs, launch reports false and nothing else is set up.
    if (!m_singleInstance->ensureSingleInstance(urls))
        co_return false;
    // Only the copy that runs: the captures another copy holds are still being uploaded.
    m_services.drafts().recoverHeldCaptures();

    setupStatusBar();
    connect(m_singleInstance, &SingleInstanceManager::urlReceived, this, &AppDelegate::handleURL);
    connect(m_singleInstance, &SingleInstanceManager::activationRequested, this, &AppDelegate::showPopup);

    Notifications &centre = Notifications::shared();
    connect(&centre, &Notifications::showSettingsWindow, this, &AppDelegate::showSettings);
    connect(&centre, &Notifications::showSearchWindow, this, &AppDelegate::showSearch);

    QPointer<AppDelegate> self(this);
    // The delegate may be destroyed during the keyring read; the QPointer check stops the launch
    // then, still reporting true since the instance was claimed.
    co_await m_services.auth().loadToken();
    if (!self)
        co_return true;
    // Set before startApp or showLoginWindow, so their showPopup calls are no longer held.
    m_tokenRead = true;
    if (m_services.auth().getToken())
        startApp();
    else
        showLoginWindow();
    // exchange clears the flag and returns its old value, so a held request is replayed at most
    // once.
    if (std::exchange(m_showHeld, false))
        showPopup();
    // Launch URLs are handled only after the token is read, so handleURL can tell whether the user
    // is already signed in.
    for (const QString &url : urls)
        handleURL(url);
    co_return true;
}

void AppDelegate::setupStatusBar()
{
    m_statusItem = new StatusItem(this);
    connect(m_statusItem, &StatusItem::toggleRequested, this, &AppDelegate::togglePopup);
    connect(m_statusItem, &StatusItem::showRequested, this, &AppDelegate::showPopup);
    connect(m_statusItem, &StatusItem::quitRequested, this, &AppDelegate::quit);
}

void AppDelegate::startApp()
{
    // Once per sign-in: a second start (a browser and a password sign-in finishing together)
    // only shows the popup.
    if (m_sessionStarted) {
        showPopup();
        return;
    }
    m_sessionStarted = true;

    logStep(QStringLiteral("startApp - Step 1: starting clipboard watcher"));
    m_services.watcher().start();

    logStep(QStringLiteral("startApp - Step 2: registering hotkey"));
    HotkeyService &hotkeys = m_services.hotkey();
    hotkeys.registerHotkey(m_services.settings().load().hotkey);
    // Once per delegate: a later sign-in in the same process starts the session again.
    connect(&hotkeys, &HotkeyService::hotkeyPressed, this, &AppDelegate::togglePopup,
            Qt::UniqueConnection);

    logStep(QStringLiteral("startApp - Step 3: connecting WebSocket"));
    // Without a token the socket is not connected.
    if (const auto token = m_services.auth().getToken())
        m_services.webSocket().connect(*token, m_services.auth().getDeviceId());

    logStep(QStringLiteral("startApp - Step 4: checking for updates"));
    // The update check runs only when a factory for it was supplied.
    if (m_windows.startUpdateCheck)
        m_windows.startUpdateCheck();

    logStep(QStringLiteral("startApp - Step 5: showing popup"));
    showPopup();

    logStep(QStringLiteral("startApp - Step 6: scheduling accessibility check"));
    // The timer has no context object, so the lambda runs even after the delegate is gone; the
    // QPointer check then skips the permission check.
    QTimer::singleShot(m_accessibilityDelay, [self = QPointer<AppDelegate>(this)] {
        logStep(QStringLiteral("startApp - Step 7: checking accessibility permission"));
        if (self)
            self->checkAccessibilityPermission();
        logStep(QStringLiteral("startApp - Step 8: accessibility check done"));
    });
    logStep(QStringLiteral("startApp - completed (accessibility check scheduled)"));
}

void AppDelegate::checkAccessibilityPermission()
{
    m_accessibilityPrompt->checkAccessibilityPermission();
}

// A tray click or a second copy's request during the start-up keyring read (long when the
// keyring asks to be unlocked) would otherwise open the sign-in window over the session that is
// about to start.
bool AppDelegate::holdUntilTheTokenIsRead()
{
    if (m_tokenRead)
        return false;
    m_showHeld = true;
    return true;
}

void AppDelegate::showPopup()
{
    // While the token is unread, the request is remembered and replayed by
    // applicationDidFinishLaunching.
    if (holdUntilTheTokenIsRead())
        return;
    if (!m_services.auth().getToken()) {
        logStep(QStringLiteral("showPopup - not logged in, showing login window"));
        showLoginWindow();
        return;
    }
    logStep(QStringLiteral("showPopup - start"));
    // Made once and reused; signOut deletes it and resets the pointer.
    if (!m_popupWindow) {
        logStep(QStringLiteral("showPopup - creating PopupWindow"));
        m_popupWindow = new PopupWindow(m_services, m_windows.makePopupContent);
    }
    logStep(QStringLiteral("showPopup - calling popupWindow.showPopup()"));
    m_popupWindow->showPopup();
    logStep(QStringLiteral("showPopup - done"));
}

void AppDelegate::hidePopup()
{
    if (m_popupWindow)
        m_popupWindow->hidePopup();
}

void AppDelegate::togglePopup()
{
    if (holdUntilTheTokenIsRead())
        return;
    if (m_popupWindow && m_popupWindow->isVisible())
        hidePopup();
    else
        showPopup();
}

void AppDelegate::showLoginWindow()
{
    // The factory may be missing or return null; then nothing is shown.
    if (!m_loginWindow && m_windows.makeLoginWindow) {
        QPointer<AppDelegate> self(this);
        // The callback can fire after the delegate is destroyed; the QPointer turns it into a
        // no-op.
        m_loginWindow = m_windows.makeLoginWindow([self] {
            if (self)
                self->onLoginSuccess();
        });
        if (m_loginWindow)
            ScreenFit::centre(m_loginWindow);
    }
    if (!m_loginWindow)
        return;
    m_loginWindow->show();
    m_loginWindow->raise();
    m_loginWindow->activateWindow();
}

void AppDelegate::onLoginSuccess()
{
    QPointer<AppDelegate> self(this);
    // Deferred to a later turn of the event loop, so the sign-in window's callback returns before
    // the session starts and the window is closed.
    QTimer::singleShot(0, this, [this, self] {
        logStep(QStringLiteral("Login success callback - Step 1: starting app"));
        startApp();
        logStep(QStringLiteral("Login success callback - Step 2: showing popup"));
        showPopup();
        logStep(QStringLiteral("Login success callback - Step 3: scheduling login window close"));
        // The sign-in window stays up for m_loginCloseDelay after the popup appears, then closes.
        QTimer::singleShot(m_loginCloseDelay, this, [this] {
            logStep(QStringLiteral("Login success callback - Step 4: closing login window"));
            closeLoginWindow();
            logStep(QStringLiteral("Login success callback - Step 5: done"));
        });
    });
}

void AppDelegate::closeLoginWindow()
{
    if (m_loginWindow) {
        m_loginWindow->hide();
        m_loginWindow->deleteLater();
    }
    // Cleared in every case, so the next showLoginWindow builds a fresh window.
    m_loginWindow = nullptr;
}

void AppDelegate::handleURL(const QString &rawUrl)
{
    const auto token = OAuthCallback::tokenFrom(rawUrl);
    AuthService &auth = m_services.auth();
    // Only a browser sign-in this copy started, while signed out, may sign the user in.
    if (!token || auth.getToken() || !auth.hasPendingBrowserSignIn()) {
        // A null URL logs "nil"; anything else is logged through loggableForm, which drops the
        // query and fragment.
        zlog(u"OAuth", QStringLiteral("Invalid callback URL: ")
                           + (rawUrl.isNull() ? QStringLiteral("nil") : OAuthCallback::loggableForm(rawUrl)));
        return;
    }
    zlog(u"OAuth", QStringLiteral("Received callback with token"));
    // Saved before the notification, so listeners already see the stored token.
    auth.saveToken(*token);
    Q_EMIT Notifications::shared().oauthLoginCompleted(*token);
    // Deferred, like onLoginSuccess, so the sign-in flow that delivered the URL finishes first.
    QTimer::singleShot(0, this, [this] {
        closeLoginWindow();
        startApp();
        showPopup();
    });
}

void AppDelegate::showSettings()
{
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [this, self] {
        // A second request while settings are open is ignored; ModalLoop::run below blocks inside
        // this lambda until the loop is stopped.
        if (m_settingsWindow || !m_windows.makeSettingsContent)
            return;
        auto *panel = new KeyablePanel;
        panel->setFloating(true);
        panel->setContent(m_windows.makeSettingsContent([self] {
            if (self)
                self->signOut();
        }));
        ScreenFit::centre(panel);
        m_settingsWindow = panel;
        ModalLoop::run(panel);
        // The delegate may have been destroyed while the loop ran.
        if (!self)
            return;
        // signOut may already have deleted the panel and cleared the pointer.
        if (m_settingsWindow) {
            m_settingsWindow->hide();
            m_settingsWindow->deleteLater();
        }
        m_settingsWindow = nullptr;
    });
}

void AppDelegate::signOut()
{
    // Stops the settings loop first; when showSettings' run returns, the pointer is already null,
    // so the panel is not deleted twice.
    ModalLoop::stop();
    if (m_settingsWindow) {
        m_settingsWindow->hide();
        m_settingsWindow->deleteLater();
        m_settingsWindow = nullptr;
    }
    m_services.auth().logout();
    m_services.watcher().stop();
    m_services.webSocket().disconnect();
    if (m_popupWindow) {
        m_popupWindow->hide();
        m_popupWindow->deleteLater();
        m_popupWindow = nullptr;
    }
    // The next account must never see this one's items, nor its pictures under an id they share.
    // The card pictures in memory went with the popup; the drafts stay (they are the only copy of
    // unsent items).
    QFile::remove(SupportFolder::file(QStringLiteral("first_page_cache.json")));
// Removes the stored full-size pictures for the same reason: the next account must not see them.
m_services.imageCache().removeAllOriginals();
    if (m_searchWindow) {
        m_searchWindow->hide();
        m_searchWindow->deleteLater();
        m_searchWindow = nullptr;
    }
    // Reset so the next sign-in runs startApp's steps again; the hotkey connection stays single
    // through Qt::UniqueConnection.
    m_sessionStarted = false;
    showLoginWindow();
}

void AppDelegate::showSearch()
{
    if (!m_searchWindow && m_windows.makeSearchContent) {
        QPointer<AppDelegate> self(this);
        auto *panel = new KeyablePanel;
        panel->setFloating(true);
        panel->setContent(m_windows.makeSearchContent([self](const ClipboardEntry &entry) {
            if (!self)
                return;
            // Choosing a result closes the search window before copying.
            if (self->m_searchWindow) {
                self->m_searchWindow->hide();
                self->m_searchWindow->deleteLater();
                self->m_searchWindow = nullptr;
            }
            self->copyToClipboard(entry);
        }));
        ScreenFit::centre(panel);
        m_searchWindow = panel;
    }
    if (!m_searchWindow)
        return;
    m_searchWindow->show();
    m_searchWindow->raise();
    m_searchWindow->activateWindow();
}

void AppDelegate::copyToClipboard(const ClipboardEntry &entry)
{
    // What will be written is built first: when nothing can be, the clipboard is left alone.
    ClipboardPayload::forSearchResult(entry).write(m_services.pasteboard());
    // The setting is loaded fresh on each copy, so a change takes effect at once.
    if (m_services.settings().load().hideAfterPaste)
        hidePopup();
}

void AppDelegate::quit()
{
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate()
{
    // Stops the session's services.
    m_services.watcher().stop();
    m_services.webSocket().disconnect();
    m_services.hotkey().unregister();
}
