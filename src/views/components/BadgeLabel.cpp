/*
 * Paints a rounded fill, plus a one-pixel outline when the outline colour is valid, beneath the
 * label's own text. Both colours are resolved against Theme::current() at every paint, so
 * setColors only stores them and schedules a repaint.
 */
#include "views/components/BadgeLabel.h"

#include "views/components/Theme.h"

#include <QPainter>
#include <QPainterPath>

BadgeLabel::BadgeLabel(const QString &text, qreal cornerRadius, QWidget *parent)
    : QLabel(text, parent)
    , m_cornerRadius(cornerRadius)
{
    setTextFormat(Qt::PlainText);
}

void BadgeLabel::setColors(const ThemeColor &fill, const ThemeColor &outline)
{
    m_fill = fill;
    m_outline = outline;
    update();
}

void BadgeLabel::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A negative radius gives a capsule: a height of 20 draws a radius of 10.
        const qreal radius = m_cornerRadius < 0 ? height() / 2.0 : m_cornerRadius;
        QPainterPath shape;
        // The half-pixel inset keeps the outline stroke inside the widget instead of half clipped
        // at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(box, radius, radius);
        const Theme theme = Theme::current();
        painter.fillPath(shape, m_fill.in(theme));
        if (const QColor outline = m_outline.in(theme); outline.isValid()) {
            painter.setPen(QPen(outline, 1));
            painter.drawPath(shape);
        }
    }
    QLabel::paintEvent(event);
}
