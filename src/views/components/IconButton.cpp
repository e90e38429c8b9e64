/*
 * Paints IconButton itself. Only the held-down state draws the rounded background and switches the
 * glyph to the accent colour.
 */
#include "views/components/IconButton.h"

#include "views/components/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kCornerRadius = 4;

} // namespace

IconButton::IconButton(const QString &symbol, int fontPixelSize, int frameSize, QWidget *parent)
    : QPushButton(symbol, parent)
{
    setFont(Theme::font(fontPixelSize));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(frameSize, frameSize);
}

void IconButton::paintEvent(QPaintEvent *)
{
    // The theme is read on every paint, so a theme switch shows at the next repaint.
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(background, theme.hoverSurface);
    }
    painter.setPen(isDown() ? theme.accent : theme.secondaryText);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
