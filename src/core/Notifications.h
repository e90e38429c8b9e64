#pragma once

#include "models/ClipboardEntry.h"
#include "models/WebSocketEvent.h"

#include <QObject>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<ClipboardEntry>)

// The app-wide notification centre: one signal per notification, named as the rest of the
// system (and its logs) calls it. Posters emit from any thread; observers connect with a
// context object (the main view model with Qt::QueuedConnection, so each arrives on a later
// turn of the main loop, in posting order).
class Notifications final : public QObject
{
    Q_OBJECT

public:
    static Notifications &shared();

Q_SIGNALS:
    void oauthLoginCompleted(const QString &token);
    void globalHotkeyPressed();
    void clipboardChanged(const ClipboardEntry &entry);
    // user info "localId" and, unless the service reported a duplicate, "serverEntry"
    void uploadCompleted(const QString &localId, const std::optional<ClipboardEntry> &serverEntry);
    void uploadFailed(const QString &localId);
    void webSocketMessage(const WebSocketEvent &event);
    void pasteToFocusedApp();
    void showSettingsWindow();
    void showSearchWindow();
    void alwaysOnTopChanged(bool alwaysOnTop);
    void themeChanged();

private:
    Notifications();
};
