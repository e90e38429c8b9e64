/*
 * Defines the two colour sets and spreads them over widgets. Theme::current() picks a set from
 * ThemeManager's flag, and palette() maps the fields onto Qt palette roles for the application.
 * setColors() and the helpers built on it store a widget's role bindings in a dynamic property and
 * also apply them at once. applyToApplication() later walks every widget, resends the application
 * palette change, applies each stored binding again in the new set and schedules a repaint.
 */
#include "views/components/Theme.h"

#include "views/components/ColorHex.h"
#include "views/components/ThemeManager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// Where a widget keeps the roles it was coloured with (Theme::PaletteColors).
constexpr const char *kColorsProperty = "themePaletteColors";

// Writes each stored role into a copy of the widget's palette and sets it once; roles not named
// keep what the palette already had.
void paint(QWidget *widget, const Theme::PaletteColors &colors, const Theme &theme)
{
    QPalette palette = widget->palette();
    for (const auto &[role, color] : colors)
        palette.setColor(role, color.in(theme));
    widget->setPalette(palette);
}

} // namespace

Theme Theme::dark()
{
    // Initialiser order follows the field order of Theme: windowBackground, border, surface,
    // hoverSurface, primaryText, secondaryText, accent, pressedAccent, danger, success, toastText.
    return Theme{
        colorFromHex(u"#1E1E2E"), colorFromHex(u"#45475A"), colorFromHex(u"#2A2A3C"),
        colorFromHex(u"#363650"), colorFromHex(u"#CDD6F4"), colorFromHex(u"#A6ADC8"),
        colorFromHex(u"#89B4FA"), colorFromHex(u"#B4BEFE"), colorFromHex(u"#F38BA8"),
        colorFromHex(u"#4CAF50"), QColor(Qt::white),
    };
}

Theme Theme::light()
{
    return Theme{
        colorFromHex(u"#FFFFFF"), colorFromHex(u"#E0E0E0"), colorFromHex(u"#F5F5F5"),
        colorFromHex(u"#E8E8E8"), colorFromHex(u"#212121"), colorFromHex(u"#757575"),
        colorFromHex(u"#1976D2"), colorFromHex(u"#42A5F5"), colorFromHex(u"#E53935"),
        colorFromHex(u"#4CAF50"), colorFromHex(u"#212121"),
    };
}

Theme Theme::forDarkMode(bool isDarkMode)
{
    return isDarkMode ? dark() : light();
}

Theme Theme::current()
{
    // Reads the flag on each call, so the result follows a switch as soon as ThemeManager has
    // changed it.
    return forDarkMode(ThemeManager::shared().isDarkMode());
}

QFont Theme::font(int pixelSize, QFont::Weight weight)
{
    // Starts from the application font so the family stays the system one; only the pixel size and
    // weight change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPalette Theme::palette() const
{
    QPalette palette;
    palette.setColor(QPalette::Window, windowBackground);
    palette.setColor(QPalette::WindowText, primaryText);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, surface);
    palette.setColor(QPalette::Text, primaryText);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, primaryText);
    palette.setColor(QPalette::BrightText, danger);
    palette.setColor(QPalette::Light, hoverSurface);
    palette.setColor(QPalette::Midlight, hoverSurface);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::Dark, border);
    palette.setColor(QPalette::Shadow, border);
    palette.setColor(QPalette::Highlight, accent);
    // Selected text is drawn in the window background colour on the accent fill.
    palette.setColor(QPalette::HighlightedText, windowBackground);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, primaryText);
    return palette;
}

void Theme::applyToApplication(const Theme &theme)
{
    // Does nothing without a QApplication instance, such as under a plain QCoreApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QApplication::setPalette(theme.palette());
    const auto widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        // Every widget re-reads the application palette, not only those Qt reaches through
        // their window: a window that was only rendered, never shown, kept its old colours.
        QEvent changed(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(widget, &changed);
        // Applied after the palette event, so a widget's own stored roles override the application
        // palette's new values.
        const QVariant kept = widget->property(kColorsProperty);
        if (kept.isValid())
            paint(widget, kept.value<PaletteColors>(), theme);
        // Custom painting reads its colours when it draws.
        widget->update();
    }
}

void Theme::setColors(QWidget *widget, const PaletteColors &colors)
{
    // Merges into what the widget already keeps: a role named again takes the new colour and the
    // others stay. For example, kept {Window: surface} plus a call with {Window: accent, Text:
    // primaryText} leaves {Window: accent, Text: primaryText}.
    PaletteColors kept = widget->property(kColorsProperty).value<PaletteColors>();
    for (const auto &entry : colors) {
        const auto same = std::find_if(kept.begin(), kept.end(),
                                       [&entry](const auto &old) { return old.first == entry.first; });
        if (same != kept.end())
            same->second = entry.second;
        else
            kept.append(entry);
    }
    widget->setProperty(kColorsProperty, QVariant::fromValue(kept));
    // Only the roles of this call are applied now; the earlier ones are already on the palette.
    paint(widget, colors, current());
}

void Theme::setForeground(QWidget *widget, const ThemeColor &color)
{
    // Three text roles, so labels, text inputs and buttons all take the colour.
    setColors(widget, {{QPalette::WindowText, color}, {QPalette::Text, color}, {QPalette::ButtonText, color}});
}

void Theme::setBackground(QWidget *widget, const ThemeColor &color)
{
    setColors(widget, {{QPalette::Window, color}});
    // Explicit: a widget otherwise takes its parent's role, which inside a button is Button.
    widget->setBackgroundRole(QPalette::Window);
    // Without auto-fill the Window role would be set but the background would not be painted.
    widget->setAutoFillBackground(true);
}

void Theme::styleScrollBar(QScrollBar *bar, const ThemeColor &track)
{
    setColors(bar, {
                       {QPalette::Window, track},
                       {QPalette::Base, track},
                       {QPalette::Button, &Theme::hoverSurface},
                       {QPalette::Light, &Theme::hoverSurface},
                       {QPalette::Midlight, &Theme::hoverSurface},
                       {QPalette::Mid, &Theme::border},
                       {QPalette::Dark, &Theme::border},
                       {QPalette::Shadow, &Theme::border},
                       {QPalette::ButtonText, &Theme::secondaryText},
                   });
}

void Theme::styleScrollArea(QAbstractScrollArea *area, const ThemeColor &background)
{
    // The frame fills with the Window role, the viewport (an item view's too) with Base.
    for (QWidget *widget : {static_cast<QWidget *>(area), area->viewport()})
        setColors(widget, {{QPalette::Window, background}, {QPalette::Base, background}});
    // The viewport is set to fill as well, so its Base colour covers the content area.
    area->viewport()->setAutoFillBackground(true);
    styleScrollBar(area->verticalScrollBar(), background);
}

void Theme::styleTextField(QWidget *field, const ThemeColor &base)
{
    setColors(field, {
                         {QPalette::Base, base},
                         {QPalette::Text, &Theme::primaryText},
                         {QPalette::PlaceholderText, &Theme::secondaryText},
                         {QPalette::Highlight, &Theme::accent},
                         {QPalette::HighlightedText, &Theme::windowBackground},
                     });
}
