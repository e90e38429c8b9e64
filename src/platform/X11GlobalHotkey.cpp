#include "platform/X11GlobalHotkey.h"

#include "platform/X11Connection.h"
#include "platform/X11ErrorTrap.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

unsigned toX11Modifiers(quint32 modifiers)
{
    unsigned mask = 0;
    if (modifiers & HotkeyModifier::Command)
        mask |= Mod4Mask; // the Super key
    if (modifiers & HotkeyModifier::Control)
        mask |= ControlMask;
    if (modifiers & HotkeyModifier::Option)
        mask |= Mod1Mask; // Alt
    if (modifiers & HotkeyModifier::Shift)
        mask |= ShiftMask;
    return mask;
}

// The modifier bit NumLock sets on this server (usually Mod2); 0 when no modifier carries it.
unsigned numLockMask(Display *display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            if (map->modifiermap[modifier * map->max_keypermod + slot] == numLock)
                mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

QString keyDescription(quint32 keysym)
{
    const char *name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(keysym, 0, 16);
}

// The server compares the whole modifier state, locks included: grab the combination with
// CapsLock and NumLock on as well.
QList<unsigned> modifierVariants(Display *display, unsigned modifiers)
{
    const unsigned numLock = numLockMask(display);
    QList<unsigned> variants{modifiers, modifiers | LockMask};
    if (numLock != 0 && !(modifiers & numLock))
        variants << (modifiers | numLock) << (modifiers | numLock | LockMask);
    return variants;
}

// Without detectable auto-repeat a held key arrives as release + press pairs with the same
// time stamp; such a release does not end the press.
bool isAutoRepeatRelease(Display *display, const XKeyEvent &release)
{
    if (XEventsQueued(display, QueuedAfterReading) == 0)
        return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

} // namespace

X11GlobalHotkey::X11GlobalHotkey() = default;

X11GlobalHotkey::~X11GlobalHotkey()
{
    removeHandler();
}

std::optional<QString> X11GlobalHotkey::installHandler()
{
    if (m_connection)
        return std::nullopt;
    QString error;
    m_connection = X11Connection::open(&error);
    if (!m_connection)
        return error;
    Display *display = m_connection->display();

    // With detectable auto-repeat the server sends a held key as presses without the releases
    // in between, so one held combination is one press here.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    m_detectableAutoRepeat = supported;

    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
    XFlush(display);
    return std::nullopt;
}

void X11GlobalHotkey::removeHandler()
{
    ungrab();
    m_notifier.reset();
    m_connection.reset();
}

std::optional<QString> X11GlobalHotkey::grab(const HotkeyCombination &combination)
{
    if (!m_connection)
        return QStringLiteral("no connection to the X server");
    ungrab();
    Display *display = m_connection->display();
    const KeyCode keycode = XKeysymToKeycode(display, combination.keysym);
    if (keycode == 0)
        return QStringLiteral("the key %1 is not on this keyboard").arg(keyDescription(combination.keysym));

    const Window root = DefaultRootWindow(display);
    const QList<unsigned> variants = modifierVariants(display, toX11Modifiers(combination.modifiers));
    X11ErrorTrap trap(display);
    for (const unsigned modifiers : variants)
        XGrabKey(display, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    if (const auto error = trap.sync()) {
        // Some variants may have been granted before one was refused: hold none of them.
        for (const unsigned modifiers : variants)
            XUngrabKey(display, keycode, modifiers, root);
        return error;
    }
    m_keycode = keycode;
    m_grabbedModifiers = variants;
    m_keyHeld = false;
    return std::nullopt;
}

void X11GlobalHotkey::ungrab()
{
    if (!m_connection || m_keycode == 0)
        return;
    Display *display = m_connection->display();
    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    for (const unsigned modifiers : std::as_const(m_grabbedModifiers))
        XUngrabKey(display, m_keycode, modifiers, root);
    trap.sync();
    m_keycode = 0;
    m_grabbedModifiers.clear();
    m_keyHeld = false;
}

void X11GlobalHotkey::readEvents()
{
    Display *display = m_connection->display();
    int presses = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        const bool isKeyEvent = event.type == KeyPress || event.type == KeyRelease;
        if (!isKeyEvent || m_keycode == 0 || event.xkey.keycode != m_keycode)
            continue;
        if (event.type == KeyPress && !m_keyHeld) {
            m_keyHeld = true;
            ++presses;
        } else if (event.type == KeyRelease
                   && (m_detectableAutoRepeat || !isAutoRepeatRelease(display, event.xkey))) {
            m_keyHeld = false;
        }
    }
    // Emitted last, once the queue is read: a receiver may ungrab when told.
    for (int i = 0; i < presses; ++i)
        Q_EMIT pressed();
}

