#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QMouseEvent;
class QWidget;

// What our frameless windows do as a desktop's own windows would, in one place:
// - moved by a press and drag on an empty part of the window (a press no child takes): the
//   window manager's move when one runs, else the window follows the pointer;
// - optionally resized from a margin along the edges (the window manager's resize);
// - optionally closed by Escape (a key no child takes);
// - kept inside the usable area of the screen each time it is shown;
// - optionally giving the keyboard focus back to the application that had it (FocusReturn).
class WindowBehavior final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool closeOnEscape = true;
        bool returnsFocus = true; // the window takes the focus while it is up
        int resizeMargin = 0;     // 0: not resized from its edges
        // Kept wholly inside the screen's usable area when shown; otherwise only made no
        // larger than it (a window with a placement rule of its own).
        bool placedInsideScreen = true;
    };

    // The behaviour lives as long as the window.
    static WindowBehavior *install(QWidget *window, const Options &options);
    static WindowBehavior *install(QWidget *window) { return install(window, Options{}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowBehavior(QWidget *window, const Options &options);
    bool pressed(QMouseEvent *event);
    bool moved(QMouseEvent *event);
    Qt::Edges edgesAt(const QPoint &position) const;

    QWidget *m_window;
    Options m_options;
    std::optional<QPoint> m_dragOffset; // while following the pointer without a window manager
};
