/*
 * Drives a wlroots virtual pointer over the given Wayland connection. The constructor binds the
 * manager and creates one pointer, and move() sends absolute motion measured against the output
 * size. click() paces a left click through SingleClicks around a move, a press and a release. Each
 * request is followed by a frame and a flush, so the compositor gets it at once.
 */
#include "support/VirtualPointer.h"

#include "platform/WaylandConnection.h"
#include "support/SingleClicks.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QTest>

#include <wayland-client.h>

namespace TestSupport {

namespace {

constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT
constexpr unsigned kLeftButtonNumber = 1; // as X11 numbers it, which SingleClicks pairs clicks by

// Event timestamps in milliseconds since the first call, shared by every pointer. Truncation to 32
// bits wraps after about 49 days.
uint32_t milliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return uint32_t(clock.elapsed());
}

} // namespace

VirtualPointer::VirtualPointer(WaylandConnection &connection, QSize outputSize)
    : m_connection(connection)
    , m_outputSize(outputSize)
{
    // Version 1 is bound. When the bind gives null, no pointer is created and isOpen() stays
    // false.
    m_manager = connection.bind<zwlr_virtual_pointer_manager_v1>(&zwlr_virtual_pointer_manager_v1_interface, 1);
    if (m_manager)
        m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_manager, nullptr);
    m_connection.flush();
}

VirtualPointer::~VirtualPointer()
{
    if (m_pointer)
        zwlr_virtual_pointer_v1_destroy(m_pointer);
    if (m_manager)
        zwlr_virtual_pointer_manager_v1_destroy(m_manager);
    m_connection.flush();
}

void VirtualPointer::move(QPoint position)
{
    if (!m_pointer)
        return;
    // The compositor places x and y within the given extent, so a position means something only
    // relative to m_outputSize.
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, milliseconds(), uint32_t(position.x()), uint32_t(position.y()),
                                            uint32_t(m_outputSize.width()), uint32_t(m_outputSize.height()));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.flush();
}

// Needs an open pointer: click(), its caller here, returns before reaching it when m_pointer is
// null.
void VirtualPointer::button(bool pressed)
{
    zwlr_virtual_pointer_v1_button(m_pointer, milliseconds(), kLeftButton,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.flush();
}

void VirtualPointer::click(QPoint position)
{
    if (!m_pointer)
        return;
    SingleClicks::waitUntilNotADoubleClick(position, kLeftButtonNumber);
    move(position);
    QTest::qWait(30); // as a hand would: the window under the pointer knows it before the press
    button(true);
    QTest::qWait(30);
    button(false);
    SingleClicks::clicked(position, kLeftButtonNumber);
}

} // namespace TestSupport
