#include "platform/RemoteDesktopKeySynthesizer.h"

#include "platform/PortalRequest.h"
#include "platform/PortalRestoreToken.h"
#include "platform/X11Connection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr uint kKeyboard = 1;         // the device type of SelectDevices and Start
constexpr uint kPersistUntilRevoked = 2; // persist_mode (version 2 and later)
// After the portal's dialog the focus goes back to the window the user works in; the stroke
// waits for that rather than landing in the closing dialog.
constexpr std::chrono::milliseconds kAfterDialog{300};

// Linux input key codes of the keys where the X keymap cannot be asked (a QWERTY keyboard).
struct PasteKey
{
    quint32 keysym;
    int fallback;
};
constexpr PasteKey kControl{XK_Control_L, 29};
constexpr PasteKey kShift{XK_Shift_L, 42};
constexpr PasteKey kV{XK_v, 47};
constexpr PasteKey kInsert{XK_Insert, 110};

// The key that carries `key.keysym` in the user's layout, as the portal numbers keys (the
// evdev code; X numbers the same keys 8 higher): "v" is elsewhere on a Dvorak keyboard.
int keycodeOf(const PasteKey &key)
{
    static const std::unique_ptr<X11Connection> connection = [] {
        QString ignored;
        return X11Connection::open(&ignored);
    }();
    if (connection) {
        const int x11 = XKeysymToKeycode(connection->display(), key.keysym);
        if (x11 > 8)
            return x11 - 8;
    }
    return key.fallback;
}

} // namespace

RemoteDesktopKeySynthesizer::RemoteDesktopKeySynthesizer(const QDBusConnection &bus, SecretStore *keyring)
    : m_bus(bus)
    , m_restoreToken(new PortalRestoreToken(keyring, this))
{
}

RemoteDesktopKeySynthesizer::~RemoteDesktopKeySynthesizer()
{
    // No answer can be waited for now: what is still to be sent (releases) goes at once.
    postPasteKeyUp();
    if (!m_session.isEmpty())
        for (const KeyEvent &key : std::as_const(m_unsent))
            m_bus.asyncCall(keyMessage(key));
    endSession();
}

std::unique_ptr<KeySynthesizer> RemoteDesktopKeySynthesizer::ifOffered(const QDBusConnection &bus, SecretStore *keyring)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!bus.isConnected() || !daemon)
        return nullptr;
    if (!daemon->isServiceRegistered(PortalRequest::kService)) {
        // Not started yet (early in the session): it is started at the first paste.
        const QDBusReply<QStringList> startable = daemon->call(QStringLiteral("ListActivatableNames"));
        if (!startable.isValid() || !startable.value().contains(PortalRequest::kService))
            return nullptr;
        return std::make_unique<RemoteDesktopKeySynthesizer>(bus, keyring);
    }
    QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("AvailableDeviceTypes");
    const QDBusReply<QDBusVariant> types = bus.call(get, QDBus::Block, 2000);
    if (!types.isValid() || !(types.value().variant().toUInt() & kKeyboard))
        return nullptr;
    return std::make_unique<RemoteDesktopKeySynthesizer>(bus, keyring);
}

bool RemoteDesktopKeySynthesizer::postPasteKeyDown(Shortcut shortcut)
{
    if (m_state == State::Started) {
        typeStroke(shortcut);
        return true;
    }
    // Typed once the desktop has granted the session.
    m_waiting = shortcut;
    if (m_state == State::Idle)
        startSession();
    return true;
}

bool RemoteDesktopKeySynthesizer::postPasteKeyUp()
{
    if (m_pressed.isEmpty())
        return m_waiting.has_value(); // a waiting stroke is released when it is typed
    QList<int> released = m_pressed;
    std::reverse(released.begin(), released.end());
    sendKeys(released, false);
    m_pressed.clear();
    return true;
}

void RemoteDesktopKeySynthesizer::typeStroke(Shortcut shortcut)
{
    postPasteKeyUp(); // never two strokes down at once
    const QList<int> keys = shortcut == Shortcut::ShiftInsert ? QList<int>{keycodeOf(kShift), keycodeOf(kInsert)}
                                                              : QList<int>{keycodeOf(kControl), keycodeOf(kV)};
    sendKeys(keys, true);
    m_pressed = keys;
}

void RemoteDesktopKeySynthesizer::sendKeys(const QList<int> &keycodes, bool pressed)
{
    for (int keycode : keycodes)
        m_unsent.append({keycode, pressed});
    sendNextKey();
}

QDBusMessage RemoteDesktopKeySynthesizer::keyMessage(const KeyEvent &key) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kPath, kInterface,
                                                          QStringLiteral("NotifyKeyboardKeycode"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << key.keycode << uint(key.pressed ? 1 : 0);
    return message;
}

// One key event at a time, the next once the portal has answered: the portal may pass calls that
// are in flight together on to the compositor in either order (GNOME's does, under load), and a
// V pressed before its Control types "v".
void RemoteDesktopKeySynthesizer::sendNextKey()
{
    if (m_awaitingPortal || m_unsent.isEmpty() || m_session.isEmpty())
        return;
    const KeyEvent key = m_unsent.takeFirst();
    m_awaitingPortal = true;
    const quint64 generation = m_generation;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(keyMessage(key)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, key](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (generation != m_generation)
            return; // the session ended meanwhile, and its keys with it
        m_awaitingPortal = false;
        if (call->isError())
            qCWarning(lcPortal).noquote() << QStringLiteral("The portal refused a key: ") + call->error().message();
        else
            Q_EMIT keySent(key.keycode, key.pressed);
        sendNextKey();
    });
}

void RemoteDesktopKeySynthesizer::startSession()
{
    m_state = State::Starting;
    const quint64 generation = ++m_generation;
    // The version decides whether a grant may be kept; a portal without the property is 1.
    QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            finishStarting(false, QStringLiteral("no RemoteDesktop portal: ") + reply.error().message());
            return;
        }
        const uint version = reply.value().variant().toUInt();
        // A grant is kept from version 2 on: the stored one is handed to SelectDevices.
        if (version < 2) {
            createSession(version, {});
            return;
        }
        m_restoreToken->load(this, [this, generation, version](const QString &token) {
            if (generation == m_generation)
                createSession(version, token);
        });
    });
}

void RemoteDesktopKeySynthesizer::createSession(uint version, const QString &restoreToken)
{
    const quint64 generation = m_generation;
    const QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::newToken(u"session")}};
    PortalRequest::call(m_bus, kInterface, QStringLiteral("CreateSession"), {}, options, this,
                        [this, generation, version, restoreToken](uint response, const QVariantMap &results) {
                            if (generation != m_generation)
                                return;
                            m_session = PortalRequest::objectPath(results.value(QStringLiteral("session_handle")));
                            if (response != PortalRequest::Granted || m_session.isEmpty()) {
                                finishStarting(false, QStringLiteral("the portal refused a session"));
                                return;
                            }
                            m_bus.connect(PortalRequest::kService, m_session, kSessionInterface, QStringLiteral("Closed"),
                                          this, SLOT(onSessionClosed(QDBusMessage)));
                            selectDevices(version, restoreToken);
                        });
}

void RemoteDesktopKeySynthesizer::selectDevices(uint version, const QString &restoreToken)
{
    const quint64 generation = m_generation;
    m_version = version;
    QVariantMap options{{QStringLiteral("types"), kKeyboard}};
    if (version >= 2) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken);
    }
    PortalRequest::call(m_bus, kInterface, QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(m_session))},
                        options, this, [this, generation](uint response, const QVariantMap &) {
                            if (generation != m_generation)
                                return;
                            if (response != PortalRequest::Granted) {
                                finishStarting(false, QStringLiteral("the portal refused the keyboard"));
                                return;
                            }
                            start();
                        });
}

void RemoteDesktopKeySynthesizer::start()
{
    const quint64 generation = m_generation;
    PortalRequest::call(m_bus, kInterface, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_session)), QString()},
                        {}, this, [this, generation](uint response, const QVariantMap &results) {
                            if (generation != m_generation)
                                return;
                            if (response != PortalRequest::Granted) {
                                finishStarting(false, response == PortalRequest::Cancelled
                                                          ? QStringLiteral("the user declined")
                                                          : QStringLiteral("the portal did not start the session"));
                                return;
                            }
                            if (!(results.value(QStringLiteral("devices")).toUInt() & kKeyboard)) {
                                finishStarting(false, QStringLiteral("the session came without a keyboard"));
                                return;
                            }
                            // The token handed over is spent: the new one (or none) takes its place.
                            if (m_version >= 2)
                                m_restoreToken->replace(results.value(QStringLiteral("restore_token")).toString());
                            finishStarting(true, {});
                        });
}

void RemoteDesktopKeySynthesizer::finishStarting(bool started, const QString &why)
{
    const std::optional<Shortcut> waiting = std::exchange(m_waiting, std::nullopt);
    if (!started) {
        endSession();
        qCWarning(lcPortal).noquote() << QStringLiteral("No paste keystroke (%1): the item is on the clipboard.").arg(why);
        Q_EMIT sessionFinishedStarting(false);
        return;
    }
    m_state = State::Started;
    qCInfo(lcPortal).noquote() << QStringLiteral("The desktop granted a keyboard for the paste keystroke");
    Q_EMIT sessionFinishedStarting(true);
    if (!waiting)
        return;
    QTimer::singleShot(kAfterDialog, this, [this, shortcut = *waiting] {
        if (m_state != State::Started)
            return;
        typeStroke(shortcut);
        QTimer::singleShot(keyUpDelay(), this, [this] { postPasteKeyUp(); });
    });
}

void RemoteDesktopKeySynthesizer::onSessionClosed(const QDBusMessage &message)
{
    if (m_session.isEmpty() || message.path() != m_session)
        return; // a session this side ended already
    // The desktop (or the user, in its settings) ended the session: the next paste asks again.
    qCInfo(lcPortal).noquote() << QStringLiteral("The desktop closed the remote keyboard session");
    m_pressed.clear();
    endSession();
}

void RemoteDesktopKeySynthesizer::endSession()
{
    ++m_generation;
    if (!m_session.isEmpty()) {
        m_bus.disconnect(PortalRequest::kService, m_session, kSessionInterface, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed(QDBusMessage)));
        m_bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::kService, m_session, kSessionInterface,
                                                       QStringLiteral("Close")));
    }
    m_session.clear();
    m_unsent.clear();
    m_awaitingPortal = false;
    m_state = State::Idle;
}
