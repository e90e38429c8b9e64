#pragma once

#include "platform/KeySynthesizer.h"

#include <QList>

struct org_kde_kwin_fake_input;
struct wl_display;

// The paste shortcut through KWin's fake input, for native Wayland windows. KWin offers the
// interface only to a program whose desktop entry names it (X-KDE-Wayland-Interfaces), and
// reads the keys (evdev codes) in its own keymap. Keys need version 4 of the interface.
class KdeFakeInput final : public KeySynthesizer
{
    Q_OBJECT

public:
    static constexpr quint32 kKeysSince = 4;

    // Takes ownership of `fakeInput`, bound on `display` at kKeysSince or later; `display` must
    // outlive it.
    KdeFakeInput(wl_display *display, org_kde_kwin_fake_input *fakeInput);
    ~KdeFakeInput() override;

    std::optional<WindowClass> focusedWindowClass() override { return std::nullopt; }

protected:
    bool postPasteKeyDown(Shortcut shortcut) override;
    bool postPasteKeyUp() override;

private:
    void sendKey(quint32 evdevCode, bool pressed);
    bool releasePressedKeys();

    wl_display *m_display;
    org_kde_kwin_fake_input *m_fakeInput;
    QList<quint32> m_pressed; // evdev codes down, in the order they went down
};
