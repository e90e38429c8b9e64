#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps windows within the usable area of their screen (without panels and docks), in logical
// pixels: at a large scale factor a window's fixed size may be more than the screen offers, and
// a window running off the screen cannot be reached or closed.
class ScreenFit final
{
public:
    // The usable area of the screen `window` is on, or of the primary screen; empty without one.
    static QRect availableArea(const QWidget *window = nullptr);
    // `size`, each side at most that of the usable area.
    static QSize bounded(const QSize &size, const QWidget *window = nullptr);
    // Centres the window in the primary screen's usable area.
    static void centre(QWidget *window);
    // Shrinks the window's size limits and size to the usable area, then moves it inside.
    static void keepInside(QWidget *window);

    ScreenFit() = delete;
};
