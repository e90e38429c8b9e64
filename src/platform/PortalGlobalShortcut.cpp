/*
 * Binds one global shortcut through the desktop's GlobalShortcuts portal and turns its Activated
 * signals into pressed(). grab() records the combination; once the portal service is on the bus, a
 * session is created and the shortcut is bound in it. Each answer arrives later and is checked
 * against m_generation, which closeSession() bumps, so answers for a gone session are dropped.
 * installHandler() must come first, since grab() refuses without it, and ungrab() only stops
 * presses from counting.
 */
#include "platform/PortalGlobalShortcut.h"

#include "core/Log.h"
#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QStringList>

#include <X11/Xlib.h>

// The D-Bus shape (sa{sv}) of one shortcut, its id and property map; registerTypes() makes it
// known to Qt D-Bus.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The shortcuts of a bind's reply; empty when the reply carries none or not in this shape.
QList<PortalShortcut> shortcutsOf(const QVariantMap &results)
{
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    // A reply in any other shape yields no shortcuts rather than a misread.
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return {};
    QList<PortalShortcut> shortcuts;
    argument >> shortcuts;
    return shortcuts;
}

QString hotkeyWords(const std::optional<HotkeyCombination> &combination)
{
    // Without a combination the log line names no hotkey.
    return combination ? PortalGlobalShortcut::preferredTrigger(*combination) : QString();
}

} // namespace

void PortalGlobalShortcut::registerTypes()
{
    // A function-local static is initialised once, however many instances are made.
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(once);
}

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection &bus)
    : m_bus(bus)
{
    registerTypes();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    closeSession();
}

QString PortalGlobalShortcut::preferredTrigger(const HotkeyCombination &combination)
{
    // Xlib's name for the keysym; a keysym without a name cannot be offered, and grab() refuses
    // it.
    const char *key = XKeysymToString(combination.keysym);
    if (!key)
        return {};
    QStringList parts;
    if (combination.modifiers & HotkeyModifier::Control)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & HotkeyModifier::Option)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & HotkeyModifier::Shift)
        parts << QStringLiteral("SHIFT");
    if (combination.modifiers & HotkeyModifier::Command)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(key);
    // The modifiers come in a fixed order: Control and Shift with the keysym of v give
    // "CTRL+SHIFT+v".
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> PortalGlobalShortcut::installHandler()
{
    // Without a bus nothing is connected and m_installed stays false, so grab() refuses.
    if (!m_bus.isConnected())
        return QStringLiteral("no session bus");
    // The flag makes repeated calls connect only once.
    if (!m_installed) {
        m_bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
        m_installed = true;
    }
    return std::nullopt;
}

void PortalGlobalShortcut::removeHandler()
{
    // Removing the handler also stops presses from counting; the bound shortcut stays with the
    // desktop.
    ungrab();
    if (m_installed) {
        m_bus.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
                         SLOT(onActivated(QDBusMessage)));
        m_installed = false;
    }
}

std::optional<QString> PortalGlobalShortcut::grab(const HotkeyCombination &combination)
{
    if (!m_installed)
        return QStringLiteral("the portal's handler is not installed");
    m_grabbed = true;
    // The same combination again (the key recorder lifting its suspension): what the desktop
    // answered for it still stands (a binding, a refusal, or the wait for its portal), and
    // presses count again. Asking again would only ask the user again.
    if (m_combination && m_combination->keysym == combination.keysym && m_combination->modifiers == combination.modifiers)
        return std::nullopt;
    // Checked before closeSession(), so a nameless key leaves the previous session and binding as
    // they were.
    if (preferredTrigger(combination).isEmpty())
        return QStringLiteral("the key has no name the portal knows");
    // A session binds its shortcuts once: another combination needs a session of its own.
    closeSession();
    // Set after closeSession(), which clears it.
    m_combination = combination;
    bindWhenThePortalRuns();
    return std::nullopt;
}

void PortalGlobalShortcut::ungrab()
{
    // The binding is the desktop's (and may have cost the user a dialog): it stays for the
    // session, and presses are only ignored until the next grab.
    m_grabbed = false;
}

void PortalGlobalShortcut::bindWhenThePortalRuns()
{
    // A watcher left from an earlier wait is replaced, not added to.
    delete m_portalWatch;
    m_portalWatch = nullptr;
    if (m_bus.interface() && m_bus.interface()->isServiceRegistered(PortalRequest::kService)) {
        createSessionAndBind();
        return;
    }
    // Otherwise the bind waits for the portal service to register; the handler ignores a watcher
    // that has since been replaced, or a combination that was cleared.
    auto *watch = new QDBusServiceWatcher(PortalRequest::kService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    m_portalWatch = watch;
    connect(watch, &QDBusServiceWatcher::serviceRegistered, this, [this, watch] {
        if (watch != m_portalWatch || !m_combination)
            return;
        m_portalWatch = nullptr;
        watch->deleteLater();
        createSessionAndBind();
    });
    // NotBound is reported at once so the user is warned now; a later bind may still succeed and
    // report again.
    finishBinding(State::NotBound, QStringLiteral("no desktop portal runs; it is asked when one starts"));
}

void PortalGlobalShortcut::createSessionAndBind()
{
    m_state = State::Binding;
    // Each session attempt gets a new generation, and every answer compares against it.
    const quint64 generation = ++m_generation;
    const QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::newToken(u"session")}};
    PortalRequest::call(m_bus, kInterface, QStringLiteral("CreateSession"), {}, options, this,
                        [this, generation](uint response, const QVariantMap &results) {
                            if (generation != m_generation)
                                return;
                            const QString session = PortalRequest::objectPath(results.value(QStringLiteral("session_handle")));
                            // A grant that carries no session handle counts as a refusal.
                            if (response != PortalRequest::Granted || session.isEmpty()) {
                                finishBinding(State::NotBound, QStringLiteral("the portal refused a session"));
                                return;
                            }
                            m_sessionHandle = session;
                            bind();
                        });
}

void PortalGlobalShortcut::bind()
{
    // Keeps the generation of the session it binds in, so a closeSession() during the wait voids
    // the answer.
    const quint64 generation = m_generation;
    const PortalShortcut shortcut{kShortcutId,
                            {{QStringLiteral("description"), QStringLiteral("Show or hide Zelmio")},
                             {QStringLiteral("preferred_trigger"), preferredTrigger(*m_combination)}}};
    // The empty string is the parent window: no window is named.
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(m_sessionHandle)),
                                 QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString()};
    PortalRequest::call(m_bus, kInterface, QStringLiteral("BindShortcuts"), arguments, {}, this,
                        [this, generation](uint response, const QVariantMap &results) {
                            if (generation != m_generation)
                                return;
                            if (response != PortalRequest::Granted) {
                                // A cancelled bind is worded apart from other refusals in the
                                // warning.
                                finishBinding(State::NotBound, response == PortalRequest::Cancelled
                                                                   ? QStringLiteral("the bind was cancelled")
                                                                   : QStringLiteral("the portal refused the bind"));
                                return;
                            }
                            // Success alone is not enough: only a returned shortcut with our id
                            // and a trigger description counts as bound.
                            for (const PortalShortcut &bound : shortcutsOf(results)) {
                                const QString trigger = bound.properties.value(QStringLiteral("trigger_description")).toString();
                                if (bound.id == kShortcutId && !trigger.isEmpty()) {
                                    m_triggerDescription = trigger;
                                    finishBinding(State::Bound, trigger);
                                    return;
                                }
                            }
                            finishBinding(State::NotBound,
                                          QStringLiteral("the portal answered success but bound no trigger"));
                        });
}

void PortalGlobalShortcut::finishBinding(State state, const QString &why)
{
    m_state = state;
    const QString hotkey = hotkeyWords(m_combination);
    if (state == State::Bound) {
        qCInfo(lcPortal).noquote() << QStringLiteral("The desktop's shortcut portal bound %1 as %2").arg(hotkey, Log::escaped(why));
    } else {
        // Never leave the user believing in a hotkey that will not fire.
        qCWarning(lcPortal).noquote()
            << QStringLiteral("The desktop's shortcut portal did not bind %1 (%2): the hotkey fires only while an "
                              "X11 window has the focus. Bind `zelmio --toggle` to a shortcut in the desktop's "
                              "keyboard settings.")
                   .arg(hotkey, why);
    }
    // Emitted for every outcome, including the provisional NotBound while the portal is awaited.
    Q_EMIT bindingFinished(state);
}

void PortalGlobalShortcut::closeSession()
{
    ++m_generation; // answers still on their way are for a session that is gone
    delete m_portalWatch;
    m_portalWatch = nullptr;
    // Only a session the portal granted is closed on the bus, and that call is not awaited.
    if (!m_sessionHandle.isEmpty()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::kService, m_sessionHandle, kSessionInterface,
                                                       QStringLiteral("Close")));
    }
    m_sessionHandle.clear();
    // With the combination cleared, the next grab() binds afresh, even for the same keys.
    m_combination.reset();
    m_triggerDescription.clear();
    m_state = State::Idle;
}

void PortalGlobalShortcut::onActivated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // Presses count only while grabbed and bound.
    if (arguments.size() < 2 || !m_grabbed || m_state != State::Bound)
        return;
    // Activated can come for any session of the portal, so both the session handle and the
    // shortcut id must match ours.
    if (PortalRequest::objectPath(arguments.at(0)) == m_sessionHandle && arguments.at(1).toString() == kShortcutId)
        Q_EMIT pressed();
}
