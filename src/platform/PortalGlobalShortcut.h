#pragma once

#include "platform/GlobalHotkey.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusArgument;
class QDBusMessage;

// One entry of the a(sa{sv}) shortcut lists the portal takes and gives back: an id and its
// properties ("description", "preferred_trigger"; "trigger_description" in answers).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);
Q_DECLARE_METATYPE(PortalShortcut)

// The hotkey through the desktop's GlobalShortcuts portal: the desktop itself watches the keys,
// so the combination fires over native Wayland windows too. The portal answers later, after
// the desktop (or the user, in a dialog) has decided; until then, and whenever it bound
// nothing, no press comes from here, and what happened is written on standard error.
//
// Only a portal that runs already is asked, and one that starts later is asked when it starts:
// the desktop starts its portal with the session, and starting it from here would leave the
// desktop's services of a session without one (a bare compositor) running behind us.
//
// Some portals answer a bind with success but bind nothing (KDE Plasma 5.27 does so for a
// program that is not sandboxed): only a reply that lists our shortcut with the trigger the
// desktop gave it counts as bound.
class PortalGlobalShortcut final : public GlobalHotkey
{
    Q_OBJECT

public:
    enum class State { Idle, Binding, Bound, NotBound };
    Q_ENUM(State)

    static inline const QString kShortcutId = QStringLiteral("toggle-popup");

    explicit PortalGlobalShortcut(const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Makes PortalShortcut lists known to D-Bus (done by the constructor too).
    static void registerTypes();
    ~PortalGlobalShortcut() override;

    std::optional<QString> installHandler() override;
    void removeHandler() override;
    std::optional<QString> grab(const HotkeyCombination &combination) override;
    void ungrab() override;

    State state() const { return m_state; }
    // The trigger as the desktop describes it ("Meta+Shift+V") once bound.
    QString triggerDescription() const { return m_triggerDescription; }

    // The combination in the portal's shortcut notation ("LOGO+SHIFT+v"); empty when
    // the key has no name.
    static QString preferredTrigger(const HotkeyCombination &combination);

Q_SIGNALS:
    // Once per bind, when the portal has answered (or could not be reached).
    void bindingFinished(PortalGlobalShortcut::State state);

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);

private:
    void bindWhenThePortalRuns();
    void createSessionAndBind();
    void bind();
    void finishBinding(State state, const QString &why);
    void closeSession();

    QDBusConnection m_bus;
    bool m_installed = false;
    bool m_grabbed = false;
    std::optional<HotkeyCombination> m_combination; // what the session binds (or is binding)
    QString m_sessionHandle;
    State m_state = State::Idle;
    QString m_triggerDescription;
    quint64 m_generation = 0; // a newer bind makes the answers of an older one moot
    QObject *m_portalWatch = nullptr; // waits for the portal to start, while it does not run
};
