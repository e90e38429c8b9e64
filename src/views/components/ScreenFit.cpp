/*
 * Keeps windows within the available area of their screen, falling back to the primary screen.
 * keepInside lowers the size limits of direct child widgets and then of the window to fit the room
 * left after the frame. It then reactivates the layout, shrinks the window if it is still too
 * large, and clamps its frame into the area. centre moves a window to the primary screen's centre
 * and then fits it.
 */
#include "views/components/ScreenFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QScreen *screenOf(const QWidget *window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

QRect ScreenFit::availableArea(const QWidget *window)
{
    const QScreen *screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

QSize ScreenFit::bounded(const QSize &size, const QWidget *window)
{
    const QRect area = availableArea(window);
    // An empty area, as with no screen, leaves the size unchanged.
    return area.isEmpty() ? size : size.boundedTo(area.size());
}

void ScreenFit::centre(QWidget *window)
{
    // The window is centred on the primary screen, not on the window's own screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
    keepInside(window);
}

// Lowers the size limits of `widget` that exceed `room`.
void boundLimits(QWidget *widget, const QSize &room)
{
    // A limit is lowered only where it exceeds the room, so limits that already fit keep their
    // values.
    if (widget->minimumWidth() > room.width() || widget->minimumHeight() > room.height())
        widget->setMinimumSize(widget->minimumSize().boundedTo(room));
    if (widget->maximumWidth() > room.width() || widget->maximumHeight() > room.height())
        widget->setMaximumSize(widget->maximumSize().boundedTo(room));
}

void ScreenFit::keepInside(QWidget *window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    // The frame a window manager adds (none for our frameless windows) counts too.
    const QSize decoration = window->frameGeometry().size() - window->size();
    // expandedTo(1,1) keeps the room positive even when the frame is larger than the area.
    const QSize room = (area.size() - decoration).expandedTo(QSize(1, 1));
    // A panel takes the fixed size of the content it holds: that content gives way first
    // (its own layout then shrinks what scrolls inside it).
    const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (!child->isWindow())
            boundLimits(child, room);
    }
    boundLimits(window, room);
    if (QLayout *layout = window->layout())
        layout->activate();
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QRect frame = window->frameGeometry();
    // The upper bound is never below area.left, so a frame wider than the area is pinned to the
    // left edge. For example, with an area of 0..1919 and a frame 400 wide at x 1700, the frame
    // moves to x 1520.
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}
