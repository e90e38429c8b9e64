#pragma once

#include "models/ClipboardEntry.h"
#include "views/PopupWindow.h"

#include <QWidget>

#include <functional>

// How the application delegate makes its windows and starts the update check. The application
// passes the real windows; tests pass light stand-ins so the delegate's sequencing can be
// checked without the whole interface.
struct AppWindows
{
    // The sign-in window (a top-level window), given what to run after a password sign-in.
    std::function<QWidget *(std::function<void()> onLoginSuccess)> makeLoginWindow;
    // The settings window's content, given the sign-out handler.
    std::function<QWidget *(std::function<void()> onLogout)> makeSettingsContent;
    // The search window's content, given what to run with the chosen entry.
    std::function<QWidget *(std::function<void(const ClipboardEntry &)> onSelect)> makeSearchContent;
    // The popup panel's content.
    PopupWindow::ContentFactory makePopupContent;
    // Starts the update check; returns at once.
    std::function<void()> startUpdateCheck;
};
