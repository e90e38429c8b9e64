#include "views/components/Theme.h"

#include "views/components/ColorHex.h"
#include "views/components/ThemeManager.h"

#include <QApplication>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

Theme Theme::dark()
{
    return Theme{
        colorFromHex(u"#1E1E2E"), colorFromHex(u"#45475A"), colorFromHex(u"#2A2A3C"),
        colorFromHex(u"#363650"), colorFromHex(u"#CDD6F4"), colorFromHex(u"#A6ADC8"),
        colorFromHex(u"#89B4FA"), colorFromHex(u"#B4BEFE"), colorFromHex(u"#F38BA8"),
        colorFromHex(u"#4CAF50"),
    };
}

Theme Theme::light()
{
    return Theme{
        colorFromHex(u"#FFFFFF"), colorFromHex(u"#E0E0E0"), colorFromHex(u"#F5F5F5"),
        colorFromHex(u"#E8E8E8"), colorFromHex(u"#212121"), colorFromHex(u"#757575"),
        colorFromHex(u"#1976D2"), colorFromHex(u"#42A5F5"), colorFromHex(u"#E53935"),
        colorFromHex(u"#4CAF50"),
    };
}

Theme Theme::forDarkMode(bool isDarkMode)
{
    return isDarkMode ? dark() : light();
}

Theme Theme::current()
{
    return forDarkMode(ThemeManager::shared().isDarkMode());
}

QFont Theme::font(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void Theme::setForeground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    }
    widget->setPalette(palette);
}

void Theme::setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Explicit: a widget otherwise takes its parent's role, which inside a button is Button.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

void Theme::styleScrollBar(QScrollBar *bar, const Theme &theme, QColor track)
{
    if (!track.isValid())
        track = theme.windowBackground;
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, track);
    palette.setColor(QPalette::Base, track);
    palette.setColor(QPalette::Button, theme.hoverSurface);
    palette.setColor(QPalette::Light, theme.hoverSurface);
    palette.setColor(QPalette::Midlight, theme.hoverSurface);
    palette.setColor(QPalette::Mid, theme.border);
    palette.setColor(QPalette::Dark, theme.border);
    palette.setColor(QPalette::Shadow, theme.border);
    palette.setColor(QPalette::ButtonText, theme.secondaryText);
    bar->setPalette(palette);
}

void Theme::styleTextField(QWidget *field, const Theme &theme)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::Text, theme.primaryText);
    palette.setColor(QPalette::PlaceholderText, theme.secondaryText);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::HighlightedText, theme.windowBackground);
    field->setPalette(palette);
}
