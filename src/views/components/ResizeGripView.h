#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <optional>

// The three slanted bars in the popup's bottom-right corner, with the tooltip
// "拖动调整窗口大小" ("drag to resize the window"). The popup is frameless, so dragging the grip
// resizes the top-level window: through the window manager when it offers a system resize,
// otherwise by following the pointer (the window's minimum and maximum sizes still apply).
class ResizeGripView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBoxSize = 14;

    explicit ResizeGripView(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(kBoxSize, kBoxSize); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Drag {
        QPoint startPointer;
        QSize startSize;
    };
    std::optional<Drag> m_drag; // a resize this widget follows itself
};
