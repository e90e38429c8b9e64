/*
 * Paints a rounded rectangle whose fill and 1 px border are resolved from ThemeColor roles at
 * every paint, so a theme change shows at the next repaint. The fill or the border is skipped when
 * its colour is invalid.
 */
#include "views/components/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
}

void RoundedPanel::setColors(const ThemeColor &fill, const ThemeColor &border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px line drawn on the pixel centres half a pixel inside the edge stays crisp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    const QColor fill = m_fill.current();
    const QColor border = m_border.current();
    if (fill.isValid())
        painter.fillPath(shape, fill);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
}
