/*
 * Paints a label inside a rounded capsule with its own opacity. setOpacity stores the fade level
 * and repaints, and paintEvent draws the fill, outline and text through one painter at that
 * opacity instead of using QLabel's own painting.
 */
#include "views/components/ToastCapsule.h"

#include "views/components/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

ToastCapsule::ToastCapsule(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(14, QFont::DemiBold));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(24, 10, 24, 10);
    // The toast never takes clicks; they go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Theme::setForeground(this, &Theme::toastText);
}

QColor ToastCapsule::textColor()
{
    return Theme::current().toastText;
}

void ToastCapsule::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void ToastCapsule::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A corner radius of half the height makes the ends full semicircles; the half-pixel inset
    // keeps the 1 px stroke on whole pixels.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = theme.surface;
    fill.setAlphaF(0.95f);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(theme.border, 1));
    painter.drawPath(capsule);
    // The text as the label would draw it, at the same opacity as its capsule.
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), text(), foregroundRole());
}
