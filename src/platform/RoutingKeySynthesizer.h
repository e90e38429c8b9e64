#pragma once

#include "platform/KeySynthesizer.h"
#include "platform/ToplevelFocus.h"

#include <functional>
#include <memory>
#include <vector>

// The paste keystroke of a Wayland session, where two kinds of window share the screen: X11
// windows (XWayland), which only XTEST types into, and native ones, which only the compositor's
// own ways reach. Each stroke goes to the one that reaches the window holding the focus now.
// The compositor's window list (when it offers one) tells which native application that is,
// and when the focus has come back to a window after our popup took it.
class RoutingKeySynthesizer final : public KeySynthesizer
{
    Q_OBJECT

public:
    struct Routes
    {
        std::unique_ptr<KeySynthesizer> x11;
        std::function<bool()> x11HasFocus;
        // Ways into native windows, the preferred first; the first one present types.
        std::vector<std::unique_ptr<KeySynthesizer>> native;
        std::unique_ptr<ToplevelFocus> toplevels; // may be absent
    };

    explicit RoutingKeySynthesizer(Routes routes);
    ~RoutingKeySynthesizer() override;

    // Whether a native window can be typed into at all.
    bool typesIntoNativeWindows() const { return m_native != nullptr; }
    // Whether XTEST is all that is left to type with (the way into native windows was lost).
    bool typesThroughX11Only() const { return m_x11Only; }
    // The connection to the compositor is gone, and with it the window list. When the way into
    // native windows went through it too (`nativeWayLost`), XTEST types every stroke from now
    // on, into whatever X11 window has the focus; a way of its own (the portal) stays.
    void compositorLost(const QString &reason, bool nativeWayLost);
    // The synthesizer a stroke sent now would go through; nullptr when none reaches the focus.
    KeySynthesizer *route() const;

    std::optional<WindowClass> focusedWindowClass() override;
    void rememberFocusedWindow() override;
    void whenFocusReturns(std::chrono::milliseconds timeout, std::function<void()> ready) override;

protected:
    bool postPasteKeyDown(Shortcut shortcut) override;
    bool postPasteKeyUp() override;

private:
    bool rememberedIsActivated() const;

    Routes m_routes;
    KeySynthesizer *m_native = nullptr;
    KeySynthesizer *m_pressing = nullptr; // the one whose keys are down
    bool m_toplevelsLost = false;          // the window list stopped at the loss: stale
    bool m_x11Only = false;
    std::optional<ToplevelFocus::Toplevel> m_remembered;
};
