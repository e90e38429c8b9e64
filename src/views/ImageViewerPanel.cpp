/*
 * Builds the image viewer's frameless tool window and holds a single content widget in a
 * margin-free column; WindowBehavior handles dragging, edge resizing and Escape.
 */
#include "views/ImageViewerPanel.h"

#include "views/components/WindowBehavior.h"

#include <QVBoxLayout>

ImageViewerPanel::ImageViewerPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WindowBehavior::install(this, {.resizeMargin = kResizeMargin});
}

void ImageViewerPanel::setContent(QWidget *content)
{
    layout()->addWidget(content);
    // The panel can never shrink below the size the content accepts, which for the view is its 400
    // × 300 box plus the shadow margin.
    setMinimumSize(content->minimumSize());
}
