#include "platform/KdeFakeInput.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <array>

namespace {

// Linux input event codes (linux/input-event-codes.h) of the paste keys.
constexpr quint32 kLeftCtrl = 29;
constexpr quint32 kV = 47;
constexpr quint32 kLeftShift = 42;
constexpr quint32 kInsert = 110;

std::array<quint32, 2> keysOf(KeySynthesizer::Shortcut shortcut)
{
    if (shortcut == KeySynthesizer::Shortcut::ShiftInsert)
        return {kLeftShift, kInsert};
    return {kLeftCtrl, kV};
}

constexpr quint32 kPressed = 1; // wl_keyboard.key_state
constexpr quint32 kReleased = 0;

} // namespace

KdeFakeInput::KdeFakeInput(wl_display *display, org_kde_kwin_fake_input *fakeInput)
    : m_display(display)
    , m_fakeInput(fakeInput)
{
    // KWin shows the name and the reason where it asks the user, or logs them.
    org_kde_kwin_fake_input_authenticate(m_fakeInput, "Zelmio", "Pastes the clipboard item you picked");
    wl_display_flush(m_display);
}

KdeFakeInput::~KdeFakeInput()
{
    // A key left down would stay down for the whole session.
    releasePressedKeys();
    org_kde_kwin_fake_input_destroy(m_fakeInput);
    wl_display_flush(m_display);
}

bool KdeFakeInput::postPasteKeyDown(Shortcut shortcut)
{
    releasePressedKeys(); // a stroke whose key-up has not run yet ends first
    for (const quint32 key : keysOf(shortcut)) {
        sendKey(key, true);
        m_pressed << key;
    }
    return wl_display_flush(m_display) >= 0;
}

bool KdeFakeInput::postPasteKeyUp()
{
    return releasePressedKeys();
}

void KdeFakeInput::sendKey(quint32 evdevCode, bool pressed)
{
    org_kde_kwin_fake_input_keyboard_key(m_fakeInput, evdevCode, pressed ? kPressed : kReleased);
}

bool KdeFakeInput::releasePressedKeys()
{
    if (m_pressed.isEmpty())
        return false;
    while (!m_pressed.isEmpty())
        sendKey(m_pressed.takeLast(), false);
    return wl_display_flush(m_display) >= 0;
}
