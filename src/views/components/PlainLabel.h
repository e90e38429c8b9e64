#pragma once

#include "views/components/ThemeColor.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A label that shows its text as plain text, never as markup: most texts come from the
// clipboard or the service. In `font`, coloured with `color` (a theme role keeps following the
// theme; no colour leaves the palette's).
QLabel *plainLabel(const QString &text, const QFont &font, const ThemeColor &color = {}, QWidget *parent = nullptr);
