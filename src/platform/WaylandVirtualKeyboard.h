#pragma once

#include "platform/KeySynthesizer.h"

#include <QByteArray>
#include <QList>

#include <memory>

struct wl_display;
struct wl_keyboard;
struct wl_seat;
struct xkb_keymap;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

// The paste shortcut through a virtual keyboard of the compositor's seat (wlroots compositors),
// for native Wayland windows. Its keys are read in the keymap the seat's own keyboard uses, so
// the stroke changes nobody's layout; without a keyboard on the seat, in xkbcommon's default
// keymap (the XKB_DEFAULT_* environment the compositor reads too). It cannot tell which window
// has the focus: the router that holds it asks the compositor's window list.
class WaylandVirtualKeyboard final : public KeySynthesizer
{
    Q_OBJECT

public:
    // Takes ownership of `manager` and `seat`, bound on `display`, which must outlive it.
    WaylandVirtualKeyboard(wl_display *display, zwp_virtual_keyboard_manager_v1 *manager, wl_seat *seat);
    ~WaylandVirtualKeyboard() override;

    std::optional<WindowClass> focusedWindowClass() override { return std::nullopt; }

protected:
    bool postPasteKeyDown(Shortcut shortcut) override;
    bool postPasteKeyUp() override;

private:
    struct Listeners;
    struct Key
    {
        quint32 evdevCode = 0;
        quint32 modifierMask = 0; // the modifier the key sets while down, or 0
    };

    bool uploadKeymap();
    bool keysOf(Shortcut shortcut, QList<Key> *keys) const;
    void sendKey(quint32 evdevCode, bool pressed);
    void sendModifiers();
    bool releasePressedKeys();

    wl_display *m_display;
    zwp_virtual_keyboard_manager_v1 *m_manager;
    wl_seat *m_seat;
    wl_keyboard *m_seatKeyboard = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    QByteArray m_seatKeymap;     // the seat keyboard's keymap as the compositor sent it
    QByteArray m_uploadedKeymap; // what our virtual keyboard was last given
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap *)> m_keymap{nullptr, nullptr}; // the same, parsed
    QList<Key> m_pressed;
};
