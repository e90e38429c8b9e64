/*
 * Resolves a stored role against a given Theme, scaling its alpha by the opacity, or else returns
 * the fixed colour.
 */
#include "views/components/ThemeColor.h"

#include "views/components/Theme.h"

QColor ThemeColor::in(const Theme &theme) const
{
    if (!m_role)
        return m_fixed;
    QColor color = theme.*m_role;
    if (m_opacity < 1.0)
        color.setAlphaF(float(color.alphaF() * m_opacity));
    return color;
}

QColor ThemeColor::current() const
{
    return in(Theme::current());
}
