/*
 * Draws a preset hotkey as a rounded, fixed-size button whose label is the hotkey text shortened
 * to symbols. Selection is set from outside with setSelected and only changes the colours.
 */
#include "views/HotkeyButton.h"

#include "views/components/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kHorizontalPadding = 10;
constexpr int kVerticalPadding = 6;
constexpr qreal kCornerRadius = 6;

QFont titleFont()
{
    return Theme::font(12, QFont::Medium);
}

} // namespace

HotkeyButton::HotkeyButton(const QString &hotkey, QWidget *parent)
    : QAbstractButton(parent)
    , m_hotkey(hotkey)
{
    setText(displayTitle(hotkey));
    // A click does not take the keyboard focus. WA_Hover makes the pointer's entering and leaving
    // repaint the button, so the hover fill in paintEvent follows underMouse().
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString HotkeyButton::displayTitle(const QString &hotkey)
{
    QString title = hotkey;
    title.replace(QStringLiteral("Command"), QStringLiteral("⌘"));
    title.replace(QStringLiteral("Control"), QStringLiteral("⌃"));
    title.replace(QStringLiteral("Option"), QStringLiteral("⌥"));
    title.replace(QStringLiteral("Shift"), QStringLiteral("⇧"));
    // Words become symbols first, then the separators go: "Command + Shift + V" becomes "⌘ + ⇧ +
    // V" and then "⌘⇧V".
    title.remove(QStringLiteral(" + "));
    return title;
}

void HotkeyButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize HotkeyButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // Measured with the same font paintEvent draws in, plus 10 px on each side and 6 px above and
    // below.
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

void HotkeyButton::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px border sits on whole pixels inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = m_selected ? theme.accent : (underMouse() ? theme.hoverSurface : theme.surface);
    painter.setBrush(fill);
    painter.setPen(QPen(m_selected ? theme.accent : theme.border, 1));
    painter.drawRoundedRect(face, kCornerRadius, kCornerRadius);

    painter.setFont(titleFont());
    painter.setPen(m_selected ? QColor(Qt::white) : theme.primaryText);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
