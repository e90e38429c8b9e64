/*
 * Rounds a target widget's corners with a polygon mask and lays a transparent child over it that
 * strokes an optional outline. An event filter on the target re-runs follow on every resize to
 * recompute the mask and overlay geometry. It also re-runs follow on every added child, raising
 * the overlay back above new siblings.
 */
#include "views/components/RoundedClip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

RoundedClip::RoundedClip(QWidget *target, qreal cornerRadius)
    : QWidget(target)
    , m_target(target)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a system background, the overlay paints only the outline and the target shows
    // through.
    setAttribute(Qt::WA_NoSystemBackground);
    target->installEventFilter(this);
    follow();
}

void RoundedClip::setOutline(const ThemeColor &color, qreal width)
{
    m_outline = color;
    m_outlineWidth = width;
    update();
}

bool RoundedClip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        follow();
    return QWidget::eventFilter(watched, event);
}

void RoundedClip::follow()
{
    setGeometry(m_target->rect());
    raise();
    // The mask is pixel-exact; the outline drawn over the edge smooths it.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_target->rect()), m_cornerRadius, m_cornerRadius);
    m_target->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void RoundedClip::paintEvent(QPaintEvent *)
{
    const QColor color = m_outline.current();
    // An unset colour or a zero width paints nothing, while the mask still clips.
    if (!color.isValid() || m_outlineWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the edge; only its inner half shows inside the clip.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setPen(QPen(color, m_outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}
