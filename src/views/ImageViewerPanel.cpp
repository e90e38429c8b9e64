#include "views/ImageViewerPanel.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

ImageViewerPanel::ImageViewerPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ImageViewerPanel::setContent(QWidget *content)
{
    layout()->addWidget(content);
    setMinimumSize(content->minimumSize());
}

void ImageViewerPanel::mousePressEvent(QMouseEvent *event)
{
    QWindow *handle = windowHandle();
    if (event->button() != Qt::LeftButton || !handle)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (at.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (at.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (at.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (at.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    if (edges ? handle->startSystemResize(edges) : handle->startSystemMove())
        event->accept();
    else
        QWidget::mousePressEvent(event);
}
