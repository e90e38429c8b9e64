/*
 * A sidebar filter button that shows its selected state through font weight and text colour. The
 * constructor and setSelected both style it through applyLook.
 */
#include "views/components/NavButton.h"

#include "views/components/Theme.h"

NavButton::NavButton(const QString &title, QWidget *parent)
    : TextButton(title, parent)
{
    setPadding(QMargins(0, 6, 0, 6));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyLook();
}

void NavButton::setSelected(bool selected)
{
    // An unchanged value returns early, so there is no font reset and no relayout.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    applyLook();
}

void NavButton::applyLook()
{
    setFont(Theme::font(13, m_isSelected ? QFont::Bold : QFont::Normal));
    setTextColor(m_isSelected ? &Theme::primaryText : &Theme::secondaryText);
    // The font weight changes the text width, so the layout is asked to measure the button again.
    updateGeometry();
}
