#pragma once

#include "platform/ToplevelFocus.h"

#include <map>
#include <memory>

struct wl_display;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

// The compositor's list of application windows (the task-bar protocol of wlroots compositors),
// each with its app id and whether it is activated. Its events arrive with the dispatch of the
// connection they were bound on; a window's change counts once the compositor marks it done.
class WaylandToplevels final : public ToplevelFocus
{
    Q_OBJECT

public:
    // Takes ownership of `manager`, bound on `display`, which must outlive it.
    WaylandToplevels(wl_display *display, zwlr_foreign_toplevel_manager_v1 *manager);
    ~WaylandToplevels() override;

    std::optional<Toplevel> activated() const override;

private:
    struct Window
    {
        quint64 id = 0;
        QString appId;
        bool activated = false;
        QString pendingAppId;
        bool pendingActivated = false;
    };
    struct Listeners;

    void added(zwlr_foreign_toplevel_handle_v1 *handle);
    void committed(zwlr_foreign_toplevel_handle_v1 *handle);
    void closed(zwlr_foreign_toplevel_handle_v1 *handle);
    void stopped();

    wl_display *m_display;
    zwlr_foreign_toplevel_manager_v1 *m_manager;
    std::map<zwlr_foreign_toplevel_handle_v1 *, Window> m_windows;
    quint64 m_lastId = 0;
    std::optional<Toplevel> m_activated;
};
