/*
 * Paints a button that is only text. The setters store colour, alignment, padding or opacity and
 * repaint, the size hints come from the font metrics grown by the padding, and painting elides the
 * text to the width left inside the padding.
 */
#include "views/components/TextButton.h"

#include <QPainter>

TextButton::TextButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TextButton::setTextColor(const ThemeColor &color)
{
    m_color = color;
    update();
}

void TextButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextButton::setPadding(const QMargins &padding)
{
    m_padding = padding;
    // Padding changes both size hints, so the layout is told to ask for them again.
    updateGeometry();
    update();
}

void TextButton::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height())
           .grownBy(m_padding);
}

QSize TextButton::minimumSizeHint() const
{
    // Long names are elided rather than widening the sidebar.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")), metrics.height()).grownBy(m_padding);
}

void TextButton::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setFont(font());
    painter.setPen(m_color.current());
    const QRect area = rect().marginsRemoved(m_padding);
    // Elides at the padded width: a 100 px button with 8 px padding on each side leaves 84 px for
    // the text.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(m_alignment) | Qt::TextSingleLine, shown);
}
