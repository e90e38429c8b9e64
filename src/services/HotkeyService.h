#pragma once

#include "services/KeyNames.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class GlobalHotkey;
class QObject;

// Owns the application's one system-wide key combination: turns a hotkey text such as
// "Command + Shift + V" into a key and modifier bits, grabs it through the desktop's backend and
// calls onHotkeyPressed on the main loop for every press, whichever window has the focus.
class HotkeyService final : public QObject
{
    Q_OBJECT

public:
    struct ParsedHotkey {
        // The last key-name part; nullptr when the text names no key, or when any of its
        // key-name parts is unknown.
        const KeyName *key = nullptr;
        QString keyPart; // that part (or the first unknown one), trimmed; null when there is none
        quint32 modifiers = 0;        // HotkeyModifier bits
    };


    // The application's AppServices hands in the desktop's backend; tests a fake one.
    explicit HotkeyService(std::unique_ptr<GlobalHotkey> backend);
    ~HotkeyService() override;

    // Replaces whatever is registered with the combination the text describes. Never throws;
    // failures (no key, no X server, a combination another application holds) are only logged.
    void registerHotkey(const QString &hotkey);
    void unregister();

    // While suspended the combination is released, so it reaches the focused window like any
    // other keys and never emits hotkeyPressed(): the key recorder suspends it so that pressing
    // our own hotkey there records it instead of toggling the popup. Lifting the suspension
    // takes the registered combination again; a registerHotkey() meanwhile takes effect then.
    void setSuspended(bool suspended);

    // The text given to the last registerHotkey(), registered or not.
    QString currentHotkey() const { return m_currentHotkey; }

    // Modifier names in any letter case ("command"/"cmd"/"win", "control"/"ctrl",
    // "option"/"alt", "shift"), parts separated by " + "; every other part is a key name and
    // the last one decides, provided every one of them is known.
    static ParsedHotkey parseHotkey(const QString &hotkey);

signals:
    // On the main loop, a later turn than the key press, for every press while registered.
    void hotkeyPressed();

private:
    void observePresses();

    std::unique_ptr<GlobalHotkey> m_backend;
    bool m_handlerInstalled = false;
    bool m_grabbed = false;
    bool m_suspended = false;
    QString m_currentHotkey;
    std::unique_ptr<QObject> m_notificationObserver;
};
