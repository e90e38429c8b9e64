#pragma once

#include <QColor>
#include <QFont>

class QScrollBar;
class QWidget;

// The colour roles of one theme half. Views take `Theme::current()` each time they draw (or
// when ThemeManager::isDarkModeChanged fires) and never write colours of their own, except the
// few fixed ones that belong to a single window.
struct Theme final
{
    QColor windowBackground; // window and panel backgrounds; the label of a primary button
    QColor border;           // frame strokes and dividers
    QColor surface;          // cards, input fields, information boxes, toasts
    QColor hoverSurface;     // a hovered card, a pressed icon button
    QColor primaryText;      // body text
    QColor secondaryText;    // captions, hints, neutral icons
    QColor accent;           // titles, links, primary buttons, a hovered card's border
    QColor pressedAccent;    // primary and link buttons while pressed
    QColor danger;           // error texts, delete buttons, drafts badge, bookmarked heart
    QColor success;          // success texts, switch tints

    static Theme dark();
    static Theme light();
    static Theme forDarkMode(bool isDarkMode);
    // The half chosen by ThemeManager::shared().isDarkMode().
    static Theme current();

    // The system font at `pixelSize` logical pixels (what a layout calls "n pt") and `weight`.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // Colours a plain widget (label, checkbox text) through its QPalette: the text roles and,
    // for `setBackground`, the window role with auto-fill on. No style sheets.
    static void setForeground(QWidget *widget, const QColor &color);
    static void setBackground(QWidget *widget, const QColor &color);
    // The scroll indicator in the theme's colours instead of the desktop's: a hover-surface
    // handle on `track` (the colour of what the bar lies on; the window background when invalid).
    static void styleScrollBar(QScrollBar *bar, const Theme &theme, QColor track = QColor());
    // A text field on the surface colour, with the primary text, a secondary-text placeholder
    // and an accent selection.
    static void styleTextField(QWidget *field, const Theme &theme);
};
