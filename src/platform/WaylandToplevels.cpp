/*
 * Follows the compositor's application windows through the wlr foreign-toplevel protocol and keeps
 * track of which one is activated. Each announced handle gets a fresh id and an entry in
 * m_windows. Its app id and state events fill that entry's pending fields, and its done event
 * commits them and recomputes m_activated. activatedChanged is emitted only on a real change. All
 * callbacks run during the dispatch of the connection the manager was bound on.
 */
#include "platform/WaylandToplevels.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

ToplevelFocus::~ToplevelFocus() = default;

struct WaylandToplevels::Listeners
{
    // The listener data is the WaylandToplevels that registered the listener, so each callback
    // reaches its instance through this cast.
    static WaylandToplevels *self(void *data) { return static_cast<WaylandToplevels *>(data); }

    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        self(data)->added(handle);
    }
    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *) { self(data)->stopped(); }

    // Unused events still need a handler: the listener structs are filled slot by slot in the
    // protocol's event order, and libwayland calls whichever slot matches.
    static void title(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *appId)
    {
        const auto found = self(data)->m_windows.find(handle);
        if (found != self(data)->m_windows.end())
            found->second.pendingAppId = QString::fromUtf8(appId);
    }
    static void outputEnter(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    static void outputLeave(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    // The states array holds uint32 values. Any value equal to the activated state marks the
    // window activated, and an empty array leaves it not activated.
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states)
    {
        const auto found = self(data)->m_windows.find(handle);
        if (found == self(data)->m_windows.end())
            return;
        bool activated = false;
        const auto *values = static_cast<const uint32_t *>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        found->second.pendingActivated = activated;
    }
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *handle) { self(data)->committed(handle); }
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle) { self(data)->closed(handle); }
    static void parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{toplevel, finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle{title, appId, outputEnter, outputLeave,
                                                                      state, done, closed, parent};
};

WaylandToplevels::WaylandToplevels(wl_display *display, zwlr_foreign_toplevel_manager_v1 *manager)
    : m_display(display)
    , m_manager(manager)
{
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &Listeners::kManager, this);
}

WaylandToplevels::~WaylandToplevels()
{
    // Handles still open are destroyed first. The manager is stopped and destroyed only if
    // finished has not already destroyed it, and the flush sends these requests now instead of at
    // the next dispatch.
    for (const auto &[handle, window] : m_windows)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (m_manager) {
        zwlr_foreign_toplevel_manager_v1_stop(m_manager);
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    }
    wl_display_flush(m_display);
}

std::optional<ToplevelFocus::Toplevel> WaylandToplevels::activated() const
{
    return m_activated;
}

void WaylandToplevels::added(zwlr_foreign_toplevel_handle_v1 *handle)
{
    // operator[] creates the entry. Ids start at 1 and only grow, so a handle address the
    // compositor reuses later still gets a new id.
    m_windows[handle].id = ++m_lastId;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &Listeners::kHandle, this);
}

void WaylandToplevels::committed(zwlr_foreign_toplevel_handle_v1 *handle)
{
    const auto found = m_windows.find(handle);
    if (found == m_windows.end())
        return;
    Window &window = found->second;
    window.appId = window.pendingAppId;
    window.activated = window.pendingActivated;

    // The compositor tells the window that lost the focus and the one that gained it apart, in
    // either order: the activated one is whichever said so last.
    std::optional<Toplevel> now = m_activated;
    // If A (id 1) is activated and B (id 2) then reports done as activated, B becomes current. A's
    // later done without the state leaves B in place, since only the current window's own
    // deactivation clears it.
    if (window.activated)
        now = Toplevel{window.id, window.appId};
    else if (m_activated && m_activated->id == window.id)
        now.reset();
    if (now != m_activated) {
        m_activated = now;
        Q_EMIT activatedChanged();
    }
}

void WaylandToplevels::closed(zwlr_foreign_toplevel_handle_v1 *handle)
{
    const auto found = m_windows.find(handle);
    if (found == m_windows.end())
        return;
    // This is checked before erasing. The signal fires only once the entry and handle are gone and
    // activated() is empty.
    const bool wasActivated = m_activated && m_activated->id == found->second.id;
    m_windows.erase(found);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (wasActivated) {
        m_activated.reset();
        Q_EMIT activatedChanged();
    }
}

void WaylandToplevels::stopped()
{
    // The compositor will send nothing more; the manager object is ours to destroy.
    zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    // Nulled so the destructor neither stops nor destroys the manager a second time.
    m_manager = nullptr;
}
