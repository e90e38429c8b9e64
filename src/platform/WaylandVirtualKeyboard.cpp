/*
 * Types the paste shortcut on a Wayland virtual keyboard, looking up its keys in an xkb keymap.
 * The seat's keyboard is bound only to receive its keymap text. Before each stroke, uploadKeymap
 * hands the virtual keyboard that keymap, or xkbcommon's default when there is none, and keeps the
 * parsed copy that keysOf searches. Keys go down in order and come up in reverse. A stroke still
 * down is released before the next one and in the destructor.
 */
#include "platform/WaylandVirtualKeyboard.h"

#include "core/Log.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

namespace {

struct ContextDeleter
{
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
using Keymap = std::unique_ptr<xkb_keymap, void (*)(xkb_keymap *)>;

// The keymap to type in: the seat keyboard's when there is one, else xkbcommon's default.
Keymap keymapFrom(const QByteArray &seatKeymap)
{
    const std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return Keymap(nullptr, xkb_keymap_unref);
    // A seat keymap that fails to compile falls through to the default names, which xkbcommon
    // takes from XKB_DEFAULT_* or its built-in values.
    if (!seatKeymap.isEmpty()) {
        Keymap keymap(xkb_keymap_new_from_string(context.get(), seatKeymap.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS),
                      xkb_keymap_unref);
        if (keymap)
            return keymap;
    }
    return Keymap(xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
}

// The first key whose first level in the first layout is `keysym`; 0 when none is.
xkb_keycode_t keycodeOf(xkb_keymap *keymap, xkb_keysym_t keysym)
{
    // Only the first layout and first level of each keycode are searched, so a keysym reachable
    // only with Shift or in a second layout is not found.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i) {
            if (syms[i] == keysym)
                return code;
        }
    }
    return 0;
}

// A memory file holding `text` with its terminating zero, as wl_keyboard.keymap hands it out.
int keymapFile(const QByteArray &text)
{
    const int fd = memfd_create("zelmio-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte past the text is written, because QByteArray keeps a zero after its data; the size
    // sent with the keymap counts that byte too.
    const qsizetype size = text.size() + 1;
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = write(fd, text.constData() + written, size_t(size - written));
        // Partial writes continue from the offset reached. A write returning zero or an error
        // closes the memory file and fails the upload.
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += n;
    }
    return fd;
}

quint32 milliseconds()
{
    // Timestamps count from the first key sent, on a monotonic clock. The cast to 32 bits wraps
    // after about 49.7 days.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return quint32(clock.elapsed());
}

constexpr quint32 kEvdevOffset = 8; // xkb key codes are evdev codes plus 8

} // namespace

struct WaylandVirtualKeyboard::Listeners
{
    static WaylandVirtualKeyboard *self(void *data) { return static_cast<WaylandVirtualKeyboard *>(data); }

    static void capabilities(void *data, wl_seat *seat, uint32_t capabilities)
    {
        WaylandVirtualKeyboard *keyboard = self(data);
        // When the seat loses its keyboard, the binding is dropped and the keymap cleared;
        // uploadKeymap then keeps whatever it uploaded last.
        const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (hasKeyboard && !keyboard->m_seatKeyboard) {
            keyboard->m_seatKeyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(keyboard->m_seatKeyboard, &kKeyboard, data);
        } else if (!hasKeyboard && keyboard->m_seatKeyboard) {
            wl_keyboard_destroy(keyboard->m_seatKeyboard);
            keyboard->m_seatKeyboard = nullptr;
            keyboard->m_seatKeymap.clear();
        }
    }
    static void name(void *, wl_seat *, const char *) {}

    static void keymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
    {
        // Only an XKB text map is read. The fd belongs to this handler and is closed on every
        // path, whether or not it was mapped.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                // The text ends at its zero; a map without one is taken as it is.
                self(data)->m_seatKeymap = QByteArray(static_cast<const char *>(mapped), qstrnlen(static_cast<const char *>(mapped), size));
                munmap(mapped, size);
            }
        }
        close(fd);
    }
    static void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
    static void leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
    static void key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void repeatInfo(void *, wl_keyboard *, int32_t, int32_t) {}

    static constexpr wl_seat_listener kSeat{capabilities, name};
    static constexpr wl_keyboard_listener kKeyboard{keymap, enter, leave, key, modifiers, repeatInfo};
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(wl_display *display, zwp_virtual_keyboard_manager_v1 *manager,
                                               wl_seat *seat)
    : m_display(display)
    , m_manager(manager)
    , m_seat(seat)
{
    wl_seat_add_listener(m_seat, &Listeners::kSeat, this);
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
    wl_display_flush(m_display);
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard()
{
    // A key left down would stay down for the whole session.
    releasePressedKeys();
    zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_seatKeyboard)
        wl_keyboard_destroy(m_seatKeyboard);
    wl_seat_destroy(m_seat);
    zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    wl_display_flush(m_display);
}

bool WaylandVirtualKeyboard::uploadKeymap()
{
    // The upload is skipped once one has been made and the seat keymap is absent or unchanged.
    // m_uploadedKeymap stores the seat text as received, not the regenerated text, so that
    // comparison works.
    if (!m_uploadedKeymap.isEmpty() && (m_seatKeymap.isEmpty() || m_seatKeymap == m_uploadedKeymap))
        return true;
    Keymap keymap = keymapFrom(m_seatKeymap);
    if (!keymap)
        return false;
    const std::unique_ptr<char, decltype(&free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &free);
    if (!text)
        return false;
    const QByteArray keymapText(text.get());
    const int fd = keymapFile(keymapText);
    if (fd < 0)
        return false;
    // libwayland duplicates the fd when it marshals the request, so the local one is closed at
    // once. The size includes the terminating zero.
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(keymapText.size() + 1));
    close(fd);
    m_uploadedKeymap = m_seatKeymap.isEmpty() ? keymapText : m_seatKeymap;
    m_keymap = std::move(keymap);
    return true;
}

bool WaylandVirtualKeyboard::keysOf(Shortcut shortcut, QList<Key> *keys) const
{
    xkb_keymap *keymap = m_keymap.get();
    const bool shiftInsert = shortcut == Shortcut::ShiftInsert;
    const xkb_keysym_t modifier = shiftInsert ? XKB_KEY_Shift_L : XKB_KEY_Control_L;
    const xkb_keysym_t key = shiftInsert ? XKB_KEY_Insert : XKB_KEY_v;
    const xkb_mod_index_t modifierIndex = xkb_keymap_mod_get_index(keymap, shiftInsert ? XKB_MOD_NAME_SHIFT : XKB_MOD_NAME_CTRL);
    const xkb_keycode_t modifierCode = keycodeOf(keymap, modifier);
    const xkb_keycode_t keyCode = keycodeOf(keymap, key);
    // An xkb code is its evdev code plus 8, so any code below 8 cannot be sent, including
    // keycodeOf's 0 for not found. With Control at modifier index 2, Ctrl+V becomes Control_L with
    // mask 4, then V with mask 0.
    if (modifierCode < kEvdevOffset || keyCode < kEvdevOffset || modifierIndex == XKB_MOD_INVALID)
        return false;
    *keys = {Key{modifierCode - kEvdevOffset, 1u << modifierIndex}, Key{keyCode - kEvdevOffset, 0}};
    return true;
}

bool WaylandVirtualKeyboard::postPasteKeyDown(Shortcut shortcut)
{
    releasePressedKeys(); // a stroke whose key-up has not run yet ends first
    QList<Key> keys;
    if (!uploadKeymap() || !keysOf(shortcut, &keys)) {
        qCWarning(lcAccessibility) << "The virtual keyboard has no keymap with the paste keys";
        return false;
    }
    // The modifier goes down before the key, and the modifier state is resent after each press, so
    // the compositor sees Ctrl held when V arrives.
    for (const Key &key : std::as_const(keys)) {
        sendKey(key.evdevCode, true);
        m_pressed << key;
        sendModifiers();
    }
    return wl_display_flush(m_display) >= 0;
}

bool WaylandVirtualKeyboard::postPasteKeyUp()
{
    return releasePressedKeys();
}

void WaylandVirtualKeyboard::sendKey(quint32 evdevCode, bool pressed)
{
    zwp_virtual_keyboard_v1_key(m_keyboard, milliseconds(),
                                evdevCode, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandVirtualKeyboard::sendModifiers()
{
    quint32 depressed = 0;
    for (const Key &key : std::as_const(m_pressed))
        depressed |= key.modifierMask;
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, depressed, 0, 0, 0);
}

bool WaylandVirtualKeyboard::releasePressedKeys()
{
    // Returns false when nothing is down, so a key-up without a key-down reports failure and
    // leaves the connection untouched.
    if (m_pressed.isEmpty())
        return false;
    while (!m_pressed.isEmpty()) {
        // Keys are released last-pressed first, so the key comes up before its modifier, with the
        // modifier state resent after each release.
        sendKey(m_pressed.takeLast().evdevCode, false);
        sendModifiers();
    }
    return wl_display_flush(m_display) >= 0;
}
