#pragma once

#include <QtGlobal>

// Puts a top-level window on every virtual desktop, so that it shows on whichever desktop the
// user is working on (the window manager's "sticky" state: _NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY). Does nothing when the application does not run on X11.
class StickyWindow final
{
public:
    // `window`: the native id of a top-level window. An unmapped window carries the request in
    // its properties, which the window manager reads when it maps the window; a mapped one asks
    // the window manager with the standard client messages. Returns whether it could ask.
    static bool showOnAllDesktops(quintptr window);
};
