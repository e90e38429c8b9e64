#pragma once

#include "platform/KeySynthesizer.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PortalRestoreToken;
class QDBusMessage;
class SecretStore;

// The paste keystroke through the desktop's RemoteDesktop portal, keyboard only: the way to type
// into native windows where the compositor offers no virtual keyboard of its own (GNOME; KDE as
// well). The desktop asks the user once for a session (GNOME shows a dialog); the session is
// kept for the rest of the run, and where the portal keeps grants (version 2 and later) the
// grant's restore token, kept in the keyring, lets the next run start without asking. A token
// the portal no longer takes costs one dialog; the token it hands out then replaces it.
//
// Starting a session takes as long as the user takes: a stroke asked for meanwhile waits for
// the grant and is typed once the dialog has closed; a refused or cancelled dialog types
// nothing (the item stays on the clipboard) and the next paste asks again.
class RemoteDesktopKeySynthesizer final : public KeySynthesizer
{
    Q_OBJECT

public:
    enum class State { Idle, Starting, Started };
    Q_ENUM(State)

    // The grant's restore token is kept in `keyring` (which must outlive the synthesizer); with
    // none, the desktop asks at the first paste of every run.
    explicit RemoteDesktopKeySynthesizer(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                         SecretStore *keyring = nullptr);
    ~RemoteDesktopKeySynthesizer() override;

    // The portal says nothing of windows: the caller knows the focused one by other means.
    std::optional<WindowClass> focusedWindowClass() override { return std::nullopt; }

    // A synthesizer where the session has a portal that offers a keyboard, or one it can start
    // (it is then asked at the first paste); nullptr where there is none.
    static std::unique_ptr<KeySynthesizer> ifOffered(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                                     SecretStore *keyring = nullptr);

    State state() const { return m_state; }
    PortalRestoreToken &restoreToken() { return *m_restoreToken; }

Q_SIGNALS:
    // A session was granted (true) or refused, cancelled or not to be had (false).
    void sessionFinishedStarting(bool started);
    // Each key event the portal took, as evdev key code and pressed (true) or released.
    void keySent(int keycode, bool pressed);

protected:
    bool postPasteKeyDown(Shortcut shortcut) override;
    bool postPasteKeyUp() override;

private Q_SLOTS:
    void onSessionClosed(const QDBusMessage &message);

private:
    void startSession();
    void createSession(uint version, const QString &restoreToken);
    void selectDevices(uint version, const QString &restoreToken);
    void start();
    void finishStarting(bool started, const QString &why);
    void typeStroke(Shortcut shortcut);
    struct KeyEvent
    {
        int keycode;
        bool pressed;
    };
    void sendKeys(const QList<int> &keycodes, bool pressed);
    void sendNextKey();
    QDBusMessage keyMessage(const KeyEvent &key) const;
    void endSession();

    QDBusConnection m_bus;
    PortalRestoreToken *m_restoreToken; // a child
    State m_state = State::Idle;
    QString m_session;
    uint m_version = 1;
    quint64 m_generation = 0;
    std::optional<Shortcut> m_waiting; // the stroke asked for while the session starts
    QList<int> m_pressed;             // evdev key codes down, in the order they went down
    QList<KeyEvent> m_unsent;         // in order, each sent once the portal answered the one before
    bool m_awaitingPortal = false;    // a key event is on its way
};
