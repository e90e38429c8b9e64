#include "views/components/Theme.h"

#include "views/components/ColorHex.h"
#include "views/components/ThemeManager.h"

#include <QApplication>
#include <QPalette>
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
