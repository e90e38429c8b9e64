#include "services/HotkeyService.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/GlobalHotkey.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

namespace {

constexpr QStringView kTag = u"HotkeyService";

// Texts as the hotkey recorder and the presets write them never carry extra white space, but a
// hand-edited " v" still names the V key.
std::optional<quint32> modifierNamed(const QString &part)
{
    if (part == u"command" || part == u"cmd" || part == u"win")
        return HotkeyModifier::Command;
    if (part == u"control" || part == u"ctrl")
        return HotkeyModifier::Control;
    if (part == u"option" || part == u"alt")
        return HotkeyModifier::Option;
    if (part == u"shift")
        return HotkeyModifier::Shift;
    return std::nullopt;
}

QString missingKeyReason(const HotkeyService::ParsedHotkey &parsed, const QString &hotkey)
{
    if (parsed.keyPart.isNull())
        return QStringLiteral("no key in \"%1\"").arg(hotkey);
    return QStringLiteral("unknown key name \"%1\" in \"%2\"").arg(parsed.keyPart, hotkey);
}

} // namespace

HotkeyService &HotkeyService::shared()
{
    static HotkeyService service(GlobalHotkey::createDefault());
    static const bool releasedAtExit = [] {
        // The grab's socket notifier must go while the event loop's dispatcher still exists.
        qAddPostRoutine([] { service.m_backend->removeHandler(); });
        return true;
    }();
    Q_UNUSED(releasedAtExit);
    return service;
}

HotkeyService::HotkeyService(std::unique_ptr<GlobalHotkey> backend)
    : m_backend(std::move(backend))
{
    // The backend's presses become the application-wide notification, which the service itself
    // observes while a hotkey is registered.
    QObject::connect(m_backend.get(), &GlobalHotkey::pressed, &Notifications::shared(),
            &Notifications::globalHotkeyPressed);
}

HotkeyService::~HotkeyService() = default;

HotkeyService::ParsedHotkey HotkeyService::parseHotkey(const QString &hotkey)
{
    ParsedHotkey parsed;
    const QStringList parts = hotkey.toLower().split(QStringLiteral(" + "));
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (const auto modifier = modifierNamed(trimmed)) {
            parsed.modifiers |= *modifier;
        } else if (parsed.key || parsed.keyPart.isNull()) {
            // A misspelt modifier or key anywhere rejects the whole text rather than leaving
            // the rest to grab a combination the user never asked for.
            parsed.keyPart = trimmed;
            parsed.key = KeyNames::find(trimmed);
        }
    }
    return parsed;
}

void HotkeyService::registerHotkey(const QString &hotkey)
{
    unregister();
    m_currentHotkey = hotkey;

    const ParsedHotkey parsed = parseHotkey(hotkey);
    // An unknown key is never stood in for by some other key: nothing is grabbed.
    if (!parsed.key) {
        zlog(kTag, u"Failed to register hotkey: " % missingKeyReason(parsed, hotkey));
        return;
    }
    zlog(kTag, QStringLiteral("Registering hotkey: %1, keyCode: %2, modifiers: %3")
                   .arg(hotkey)
                   .arg(parsed.key->keyCode)
                   .arg(parsed.modifiers));

    if (const auto error = m_backend->installHandler()) {
        zlog(kTag, u"Failed to install event handler: " % *error);
        return;
    }
    m_handlerInstalled = true;

    if (const auto error = m_backend->grab({parsed.key->keysym, parsed.modifiers})) {
        zlog(kTag, u"Failed to register hotkey: " % *error);
        return;
    }
    m_grabbed = true;
    zlog(kTag, QStringLiteral("Hotkey registered successfully"));
    observePresses();
    if (m_suspended)
        m_backend->ungrab();
}

void HotkeyService::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (!m_grabbed)
        return;
    if (suspended) {
        m_backend->ungrab();
        return;
    }
    const ParsedHotkey parsed = parseHotkey(m_currentHotkey);
    if (const auto error = m_backend->grab({parsed.key->keysym, parsed.modifiers})) {
        m_grabbed = false;
        zlog(kTag, u"Failed to register hotkey: " % *error);
    }
}

void HotkeyService::unregister()
{
    zlog(kTag, QStringLiteral("Unregistering hotkey"));
    if (m_grabbed) {
        m_backend->ungrab();
        m_grabbed = false;
    }
    if (m_handlerInstalled) {
        m_backend->removeHandler();
        m_handlerInstalled = false;
    }
    m_notificationObserver.reset();
}

void HotkeyService::observePresses()
{
    m_notificationObserver = std::make_unique<QObject>();
    // Queued: the press reaches hotkeyPressed() on a later turn of the main loop, never from
    // inside the backend's event reading.
    QObject::connect(
        &Notifications::shared(), &Notifications::globalHotkeyPressed, m_notificationObserver.get(),
        [this] {
            if (m_suspended)
                return;
            zlog(kTag, QStringLiteral("Hotkey pressed notification received"));
            Q_EMIT hotkeyPressed();
        },
        Qt::QueuedConnection);
}
