/*
 * Draws a fixed 38×22 switch from QAbstractButton's checked state, reading the theme on each
 * paint; the toggling itself is left to the base class.
 */
#include "views/components/ToggleSwitch.h"

#include "views/components/Theme.h"

#include <QPainter>

namespace {

constexpr int kWidth = 38;
constexpr int kHeight = 22;
constexpr int kKnobInset = 2;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {kWidth, kHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is centred vertically when the widget is taller than 22 px and stays at the left
    // edge.
    const QRectF track = QRectF(0, 0, kWidth, kHeight).translated(0, (height() - kHeight) / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme.success : theme.border);
    painter.drawRoundedRect(track, kHeight / 2.0, kHeight / 2.0);

    const qreal knob = kHeight - 2 * kKnobInset;
    // The knob is 22 - 2×2 = 18 px. When on, its left edge is at 38 - 2 - 18 = 18; when off, it is
    // at 2.
    const qreal knobX = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + kKnobInset, knob, knob));
}
