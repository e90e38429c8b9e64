/*
 * Draws a flat text link whose size is exactly its text's advance and line height, in the accent
 * colour, or the pressed accent while held.
 */
#include "views/components/LinkButton.h"

#include "views/components/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kFontPixels = 12;

} // namespace

LinkButton::LinkButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFont(Theme::font(kFontPixels));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With no frame margins the hint is the bare text box, which minimumSizeHint also returns.
QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height());
}

void LinkButton::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setPen(isDown() ? theme.pressedAccent : theme.accent);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
