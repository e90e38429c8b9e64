#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing helpers of the history card: cached fonts by pixel size, single-line and wrapped
// plain text, the rounded badge background and the indeterminate spinner.
namespace CardPainting {

// Theme::font(pixelSize), made once per size: the card measures text for every row.
const QFont &fontOf(int pixelSize);
const QFontMetricsF &metricsOf(int pixelSize);

// One line of plain text in `rect`, aligned by `alignment`.
void drawText(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text,
              int pixelSize, const QColor &color);

// `text` wrapped into at most `maxLines` lines at the left of `rect`, the block centred
// vertically, the last line ending in an ellipsis when text is left over. Line separators
// (U+2028) break lines. `continues`: `text` is the beginning of a longer text, so its last line
// always ends in an ellipsis.
void drawLines(QPainter &painter, const QRectF &rect, const QString &text, int pixelSize,
               const QColor &color, int maxLines, bool continues = false);

void fillBadge(QPainter &painter, const QRectF &rect, const QColor &color, qreal radius);

// An indeterminate spinner of `diameter` around `centre`: twelve spokes whose brightness turns
// with `phase` (0..1, one full turn).
void drawSpinner(QPainter &painter, const QPointF &centre, qreal diameter, const QColor &color,
                 qreal phase);

} // namespace CardPainting
