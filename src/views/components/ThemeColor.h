#pragma once

#include <QColor>
#include <QMetaType>

struct Theme;

// A colour as a widget keeps it: a role of the theme (with an opacity), read from whichever
// theme half is current when the widget draws, or a fixed colour that belongs to one window.
// A widget that keeps its colours this way draws right after a theme change without being told
// anything but to repaint. The default value is no colour: nothing is drawn.
class ThemeColor final
{
public:
    using Role = QColor Theme::*;

    // Not explicit: a role (`&Theme::accent`) or a colour reads as the colour it names.
    ThemeColor() = default;
    ThemeColor(Role role, qreal opacity = 1.0)
        : m_role(role)
        , m_opacity(opacity)
    {
    }
    ThemeColor(const QColor &fixed)
        : m_fixed(fixed)
    {
    }
    ThemeColor(Qt::GlobalColor fixed)
        : m_fixed(fixed)
    {
    }

    // False for no colour.
    bool isValid() const { return m_role || m_fixed.isValid(); }
    // The colour in `theme`; invalid for no colour.
    QColor in(const Theme &theme) const;
    // The colour in the current theme half.
    QColor current() const;

private:
    Role m_role = nullptr;
    qreal m_opacity = 1.0;
    QColor m_fixed;
};

Q_DECLARE_METATYPE(ThemeColor)
