#pragma once

#include <QPoint>
#include <QSize>

#include <memory>

class WaylandConnection;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace TestSupport {

// A pointer of the compositor's seat (wlroots' virtual pointer), moved and clicked as a person's
// mouse would be: the compositor decides where the events go, focus included, for native and
// XWayland windows alike. Positions are in the layout of a single output of `outputSize`.
class VirtualPointer final
{
public:
    // An unopened pointer (isOpen() false) when the compositor offers no virtual pointer.
    VirtualPointer(WaylandConnection &connection, QSize outputSize);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer &) = delete;
    VirtualPointer &operator=(const VirtualPointer &) = delete;

    bool isOpen() const { return m_pointer != nullptr; }
    void move(QPoint position);
    // Moves there, then presses and releases the left button: a single click, even right after
    // a click at the same spot (it waits out the double-click interval then).
    void click(QPoint position);

private:
    void button(bool pressed);

    WaylandConnection &m_connection;
    QSize m_outputSize;
    zwlr_virtual_pointer_manager_v1 *m_manager = nullptr;
    zwlr_virtual_pointer_v1 *m_pointer = nullptr;
};

} // namespace TestSupport
