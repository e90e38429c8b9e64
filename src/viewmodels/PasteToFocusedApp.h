#pragma once

#include "platform/KeySynthesizer.h"

#include <QObject>

#include <chrono>
#include <functional>

class Accessibility;
class Pasteboard;

// Pastes what was just copied into the application the user is typing in: the popup hides
// first, so that the keyboard focus - which the popup never takes - is that application's
// again, and a moment later the paste keystroke that application answers to is typed. Without
// the accessibility trust nothing is typed and the user is asked for it instead.
class PasteToFocusedApp final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDelay{150};
    // How long the keystroke waits, after the delay, for the focus to come back to the window
    // the popup came up over, where the popup took it (a compositor that focuses new windows).
    static constexpr std::chrono::milliseconds kFocusReturnWait{1000};

    // `hidePanel` hides the popup (saving its frame); it runs before anything else.
    PasteToFocusedApp(Accessibility &accessibility, KeySynthesizer &keys, Pasteboard &pasteboard,
                      std::function<void()> hidePanel, QObject *parent = nullptr);

    // Told as the popup comes up (while it is hidden): the window with the focus now is the
    // one the paste goes to.
    void panelShowing();
    // Not cancelled when the popup is shown again meanwhile: the paste was asked for.
    void run();

    // Tests shorten the wait between hiding and the keystroke.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

private:
    void typePaste();
    void sendPaste(KeySynthesizer::Shortcut shortcut);

    Accessibility &m_accessibility;
    KeySynthesizer &m_keys;
    Pasteboard &m_pasteboard;
    std::function<void()> m_hidePanel;
    std::chrono::milliseconds m_delay = kDefaultDelay;
};
