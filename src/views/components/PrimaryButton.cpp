/*
 * Paints a flat push button itself: a rounded rectangle in the accent or danger fill, a different
 * fill while isDown, and the text centred in the window-background colour. sizeHint is the text's
 * measured size plus fixed padding.
 */
#include "views/components/PrimaryButton.h"

#include "views/components/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kFontPixels = 14;
constexpr int kPaddingHorizontal = 16;
constexpr int kPaddingVertical = 8;
constexpr qreal kCornerRadius = 6;

} // namespace

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent, Tint tint)
    : QPushButton(text, parent)
    , m_tint(tint)
{
    setFont(Theme::font(kFontPixels, QFont::DemiBold));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For example, text 60 px wide with a 17 px font height gives a size of 92 × 33.
    return QSize(metrics.horizontalAdvance(text()) + 2 * kPaddingHorizontal,
                 metrics.height() + 2 * kPaddingVertical);
}

QColor PrimaryButton::fillColor(bool pressed) const
{
    // The theme is read on every call, so the fill follows a theme change at the next paint.
    const Theme theme = Theme::current();
    if (m_tint == Tint::Danger)
        return pressed ? theme.danger.lighter(120) : theme.danger;
    return pressed ? theme.pressedAccent : theme.accent;
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(background, fillColor(isDown()));
    painter.setPen(theme.windowBackground);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
