#pragma once

#include "views/components/ThemeColor.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>

#include <utility>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

// The colour roles of one theme half. Views take `Theme::current()` each time they draw, or
// keep a ThemeColor (a role) that they read when they draw, and never write colours of their
// own, except the few fixed ones that belong to a single window.
//
// A theme change reaches every widget by one path, applyToApplication(): the application
// palette, the colours given to widgets through the helpers below (each widget keeps the
// roles it was given and takes them again in the new half), and a repaint of every widget.
// No widget follows the change on its own.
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
    QColor toastText;        // the "Copied" toast's text: white on the dark surface, body text on the light one

    static Theme dark();
    static Theme light();
    static Theme forDarkMode(bool isDarkMode);
    // The half chosen by ThemeManager::shared().isDarkMode().
    static Theme current();

    // The system font at `pixelSize` logical pixels (what a layout calls "n pt") and `weight`.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // The application's palette in this half: what a widget given no colours of its own shows.
    QPalette palette() const;
    // Puts `theme` on the whole application (see above). ThemeManager runs it once when it is
    // made and on every change.
    static void applyToApplication(const Theme &theme);

    // Palette roles of one widget and the theme colours they take. The widget keeps them (a
    // later call replaces the roles it names again), so a theme change colours it anew.
    using PaletteColors = QList<std::pair<QPalette::ColorRole, ThemeColor>>;
    static void setColors(QWidget *widget, const PaletteColors &colors);
    // Colours a plain widget (label, checkbox text): the text roles and, for `setBackground`,
    // the window role with auto-fill on.
    static void setForeground(QWidget *widget, const ThemeColor &color);
    static void setBackground(QWidget *widget, const ThemeColor &color);
    // The scroll indicator in the theme's colours instead of the desktop's: a hover-surface
    // handle on `track` (the colour of what the bar lies on).
    static void styleScrollBar(QScrollBar *bar, const ThemeColor &track = &Theme::windowBackground);
    // A scrolling area (and its vertical bar) on `background`, so no system-coloured strip shows.
    static void styleScrollArea(QAbstractScrollArea *area, const ThemeColor &background);
    // A text field on `base`, with the primary text, a secondary-text placeholder and an accent
    // selection.
    static void styleTextField(QWidget *field, const ThemeColor &base = &Theme::surface);
};
