#pragma once

#include <QWidget>

// The image viewer's window: a frameless, resizable panel at the modal-panel level that can
// take the keyboard focus. Without a title bar it is moved by dragging its background and
// resized from a margin along its edges (where its shadow falls); Escape closes it
// (WindowBehavior). A sibling of KeyablePanel.
class ImageViewerPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit ImageViewerPanel(QWidget *parent = nullptr);

    // Makes `content` the panel's only child, filling it.
    void setContent(QWidget *content);

    // How far from the window's edge a press resizes instead of moving.
    static constexpr int kResizeMargin = 20;
};
