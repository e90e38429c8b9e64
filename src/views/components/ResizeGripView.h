#pragma once

#include <QSize>
#include <QWidget>

// The three slanted bars in the popup's bottom-right corner, with the tooltip
// "拖动调整窗口大小" ("drag to resize the window"). Only a mark: it has no gesture and no action
// of its own, and presses on it reach the popup like presses anywhere else; the window is resized
// by its edges.
class ResizeGripView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBoxSize = 14;

    explicit ResizeGripView(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(kBoxSize, kBoxSize); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
