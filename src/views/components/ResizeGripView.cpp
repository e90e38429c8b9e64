#include "views/components/ResizeGripView.h"

#include "views/components/Theme.h"

#include <QPainter>

ResizeGripView::ResizeGripView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kBoxSize, kBoxSize);
    setToolTip(QStringLiteral("拖动调整窗口大小"));
}

void ResizeGripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.6);
    QColor bar = Theme::current().secondaryText;
    bar.setAlphaF(0.5);

    // Bars of 6, 10 and 14 px, each 4 px further right and 2 px higher, centred in the box;
    // the whole box turned by -45 degrees about its centre.
    const QPointF centre(kBoxSize / 2.0, kBoxSize / 2.0);
    painter.translate(centre);
    painter.rotate(-45);
    for (int i = 0; i < 3; ++i) {
        const qreal height = 6 + 4 * i;
        const QPointF barCentre(4.0 * i, -2.0 * i);
        painter.fillRect(QRectF(barCentre.x() - 1, barCentre.y() - height / 2, 2, height), bar);
    }
}
