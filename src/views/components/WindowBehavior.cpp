/*
 * Attaches to one window as a child QObject event filter and turns its events into desktop window
 * behaviour. On Show the window is fitted to the screen, a bare Escape closes it, and a left press
 * starts a system move or, within the resize margin, a system resize. When the platform refuses,
 * the press stores an offset that later moves follow until release.
 */
#include "views/components/WindowBehavior.h"

#include "views/components/FocusReturn.h"
#include "views/components/ScreenFit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowBehavior *WindowBehavior::install(QWidget *window, const Options &options)
{
    return new WindowBehavior(window, options);
}

WindowBehavior::WindowBehavior(QWidget *window, const Options &options)
    : QObject(window)
    , m_window(window)
    , m_options(options)
{
    window->installEventFilter(this);
    if (options.returnsFocus)
        FocusReturn::track(window);
}

bool WindowBehavior::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Before the window is mapped: it appears where it can be reached.
        if (m_options.placedInsideScreen)
            ScreenFit::keepInside(m_window);
        else
            m_window->resize(ScreenFit::bounded(m_window->size(), m_window));
        return false;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape with any modifier, such as Shift+Escape, passes through untouched.
        if (m_options.closeOnEscape && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_window->close();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        return pressed(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return moved(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        m_dragOffset.reset();
        return false;
    default:
        return false;
    }
}

Qt::Edges WindowBehavior::edgesAt(const QPoint &at) const
{
    const int margin = m_options.resizeMargin;
    Qt::Edges edges;
    // A zero or negative margin means no edges, so every press is a move.
    if (margin <= 0)
        return edges;
    if (at.x() < margin)
        edges |= Qt::LeftEdge;
    // Edges combine at corners: with margin 6 on a 400×300 window, a press at (2, 297) yields
    // Left|Bottom, a diagonal resize.
    if (at.x() >= m_window->width() - margin)
        edges |= Qt::RightEdge;
    if (at.y() < margin)
        edges |= Qt::TopEdge;
    if (at.y() >= m_window->height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowBehavior::pressed(QMouseEvent *event)
{
    QWindow *handle = m_window->windowHandle();
    if (event->button() != Qt::LeftButton || !handle)
        return false;
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // A window manager moves and resizes the window itself; without one, follow the pointer.
    if (edges ? handle->startSystemResize(edges) : handle->startSystemMove())
        return true;
    // The offset from the pointer to the window's top left; moved() subtracts it so the grabbed
    // point stays under the pointer.
    m_dragOffset = event->globalPosition().toPoint() - m_window->pos();
    return true;
}

bool WindowBehavior::moved(QMouseEvent *event)
{
    if (!m_dragOffset || !(event->buttons() & Qt::LeftButton))
        return false;
    m_window->move(event->globalPosition().toPoint() - *m_dragOffset);
    return true;
}
