#pragma once

#include "app/AppWindows.h"
#include "views/components/KeyablePanel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>

class AccessibilityPrompt;
class AppServices;
class Accessibility;
class KeySynthesizer;
class SingleInstanceManager;
class StatusItem;

// The application's spine: the launch sequence, the session's start and end, the tray icon and
// the popup, sign-in, settings and search windows.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    AppDelegate(AppServices &services, AppWindows windows, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs on the first turn of the event loop. `urls` are the zelmio:// addresses the process
    // was started with. Returns false when another copy runs (this one should exit).
    QCoro::Task<bool> applicationDidFinishLaunching(QStringList urls);
    void applicationWillTerminate();

    void startApp();
    void showPopup();
    void hidePopup();
    void togglePopup();
    void showLoginWindow();
    void showSettings();
    void showSearch();
    void copyToClipboard(const ClipboardEntry &entry);
    void quit();
    void handleURL(const QString &rawUrl);

    PopupWindow *popupWindow() const { return m_popupWindow; }
    QWidget *loginWindow() const { return m_loginWindow; }
    KeyablePanel *settingsWindow() const { return m_settingsWindow; }
    KeyablePanel *searchWindow() const { return m_searchWindow; }
    StatusItem *statusItem() const { return m_statusItem; }

    // Tests shorten the one-shot waits (accessibility check 1.0 s, sign-in window close 0.5 s).
    void setDelays(std::chrono::milliseconds accessibilityCheck, std::chrono::milliseconds loginWindowClose);
    std::chrono::milliseconds accessibilityCheckDelay() const { return m_accessibilityDelay; }
    std::chrono::milliseconds loginWindowCloseDelay() const { return m_loginCloseDelay; }
    // Tests give the single-instance socket a name of their own.
    void setSingleInstanceName(const QString &name) { m_singleInstanceName = name; }

private:
    void setupStatusBar();
    void onLoginSuccess();
    void signOut();
    void closeLoginWindow();
    void checkAccessibilityPermission();
    bool holdUntilTheTokenIsRead();

    AppServices &m_services;
    AppWindows m_windows;
    Accessibility &m_accessibility;
    KeySynthesizer &m_keys;
    std::unique_ptr<AccessibilityPrompt> m_accessibilityPrompt;
    SingleInstanceManager *m_singleInstance = nullptr;
    StatusItem *m_statusItem = nullptr;
    QPointer<PopupWindow> m_popupWindow;
    QPointer<QWidget> m_loginWindow;
    QPointer<KeyablePanel> m_settingsWindow;
    QPointer<KeyablePanel> m_searchWindow;
    QString m_singleInstanceName;
    bool m_sessionStarted = false;
    // Until the keyring has answered, nobody knows whether a click means the popup or the
    // sign-in window: a show asked for meanwhile waits for that answer.
    bool m_tokenRead = false;
    bool m_showHeld = false;
    std::chrono::milliseconds m_accessibilityDelay{1000};
    std::chrono::milliseconds m_loginCloseDelay{500};
};
