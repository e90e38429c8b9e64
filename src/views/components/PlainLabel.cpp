/*
 * Builds a QLabel that shows its text literally, in the given font, and applies a colour only when
 * that colour is valid.
 */
#include "views/components/PlainLabel.h"

#include "views/components/Theme.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color.isValid())
        Theme::setForeground(label, color);
    return label;
}
