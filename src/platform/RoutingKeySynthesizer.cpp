#include "platform/RoutingKeySynthesizer.h"

#include "core/Log.h"

#include <QTimer>

RoutingKeySynthesizer::RoutingKeySynthesizer(Routes routes)
    : m_routes(std::move(routes))
{
    for (const auto &native : m_routes.native) {
        if (native) {
            m_native = native.get();
            break;
        }
    }
}

RoutingKeySynthesizer::~RoutingKeySynthesizer()
{
    // The routes release their own keys as they go.
}

void RoutingKeySynthesizer::compositorLost(const QString &reason, bool nativeWayLost)
{
    m_toplevelsLost = true;
    if (!nativeWayLost || m_x11Only || !m_native)
        return;
    m_x11Only = true;
    // A stroke half sent through the dead way has no key-up left to send.
    if (m_pressing == m_native)
        m_pressing = nullptr;
    m_native = nullptr;
    qCWarning(lcWayland).noquote() << u"The Wayland way of typing the paste keystroke is gone (" % reason
                                          % u"): XTEST types it now, into X11 windows";
}

KeySynthesizer *RoutingKeySynthesizer::route() const
{
    if (m_x11Only)
        return m_routes.x11.get();
    if (m_routes.x11 && m_routes.x11HasFocus && m_routes.x11HasFocus())
        return m_routes.x11.get();
    return m_native;
}

std::optional<KeySynthesizer::WindowClass> RoutingKeySynthesizer::focusedWindowClass()
{
    if (m_routes.x11 && m_routes.x11HasFocus && m_routes.x11HasFocus())
        return m_routes.x11->focusedWindowClass();
    if (!m_routes.toplevels || m_toplevelsLost)
        return std::nullopt;
    const auto activated = m_routes.toplevels->activated();
    if (!activated || activated->appId.isEmpty())
        return std::nullopt;
    // A native window has one name, its app id: the same table knows terminals by it.
    return WindowClass{activated->appId, activated->appId};
}

void RoutingKeySynthesizer::rememberFocusedWindow()
{
    if (m_routes.toplevels)
        m_remembered = m_routes.toplevels->activated();
}

bool RoutingKeySynthesizer::rememberedIsActivated() const
{
    const auto activated = m_routes.toplevels->activated();
    return activated && activated->id == m_remembered->id;
}

void RoutingKeySynthesizer::whenFocusReturns(std::chrono::milliseconds timeout, std::function<void()> ready)
{
    // A list that stopped with the compositor would never show the focus coming back.
    if (!m_routes.toplevels || m_toplevelsLost || !m_remembered || rememberedIsActivated()) {
        ready();
        return;
    }
    // Waits on an object of its own, so that two pastes in a row each get their answer once.
    auto *wait = new QObject(this);
    auto pending = std::make_shared<std::function<void()>>(std::move(ready));
    auto finish = [wait, pending](bool cameBack) {
        if (!*pending)
            return;
        if (!cameBack)
            qCInfo(lcAccessibility) << "The focus did not come back to the window the popup came up over; typing where it is";
        const auto callback = std::exchange(*pending, {});
        wait->deleteLater();
        callback();
    };
    connect(m_routes.toplevels.get(), &ToplevelFocus::activatedChanged, wait, [this, finish] {
        if (rememberedIsActivated())
            finish(true);
    });
    QTimer::singleShot(timeout, wait, [finish] { finish(false); });
}

bool RoutingKeySynthesizer::postPasteKeyDown(Shortcut shortcut)
{
    if (m_pressing)
        m_pressing->postPasteKeyUp(); // a stroke whose key-up has not run yet ends first
    m_pressing = route();
    if (!m_pressing) {
        qCWarning(lcAccessibility) << "Nothing here types into the window that has the focus";
        return false;
    }
    return m_pressing->postPasteKeyDown(shortcut);
}

bool RoutingKeySynthesizer::postPasteKeyUp()
{
    KeySynthesizer *pressing = std::exchange(m_pressing, nullptr);
    return pressing && pressing->postPasteKeyUp();
}
