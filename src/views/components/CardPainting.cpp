/*
 * Draws the history card's text, badges and spinner using fonts and metrics cached per pixel size
 * in one process-wide hash, so every call at a given size reuses the same QFont and QFontMetricsF.
 * drawLines uses QTextLayout only to find where lines break, then draws each line on its own row
 * so the block can be centred and its last line elided.
 */
#include "views/components/CardPainting.h"

#include "views/components/Theme.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct FontEntry
{
    QFont font;
    QFontMetricsF metrics;
};

const FontEntry &fontEntry(int pixelSize)
{
    // Kept for the whole run and never destroyed: fonts must not outlive the application's
    // font database at exit.
    static auto *cache = new QHash<int, std::shared_ptr<FontEntry>>;
    // Entries live behind shared pointers, so the reference returned stays valid when an insert
    // for another size rehashes the table.
    auto it = cache->find(pixelSize);
    if (it == cache->end()) {
        const QFont font = Theme::font(pixelSize);
        it = cache->insert(pixelSize, std::make_shared<FontEntry>(FontEntry{font, QFontMetricsF(font)}));
    }
    return **it;
}

} // namespace

namespace CardPainting {

const QFont &fontOf(int pixelSize)
{
    return fontEntry(pixelSize).font;
}

const QFontMetricsF &metricsOf(int pixelSize)
{
    return fontEntry(pixelSize).metrics;
}

void drawText(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text,
              int pixelSize, const QColor &color)
{
    painter.setFont(fontOf(pixelSize));
    painter.setPen(color);
    // TextSingleLine makes embedded line breaks print as spaces on the one line.
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, text);
}

void drawLines(QPainter &painter, const QRectF &rect, const QString &text, int pixelSize,
               const QColor &color, int maxLines, bool continues)
{
    if (text.isEmpty() || maxLines < 1)
        return;
    const QFont &font = fontOf(pixelSize);
    const QFontMetricsF &metrics = metricsOf(pixelSize);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    struct Line
    {
        qsizetype start;
        qsizetype length;
    };
    QList<Line> lines;
    layout.beginLayout();
    // Layout stops after maxLines, so the rest of a long text is never laid out; leftover text is
    // detected later by comparing the last line's end with the text's size.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (lines.isEmpty())
        return;

    const qreal lineHeight = metrics.lineSpacing();
    const qreal blockHeight = lines.size() * lineHeight;
    // The block is centred: a rect 40 high holding two lines of spacing 16 starts 4 below its top.
    qreal y = rect.top() + (rect.height() - blockHeight) / 2;
    painter.setFont(font);
    painter.setPen(color);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString part = text.mid(lines[i].start, lines[i].length);
        // Trailing separators and spaces are dropped so they neither draw nor take width from the
        // ellipsis.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back() == u' '))
            part.chop(1);
        const bool last = i == lines.size() - 1;
        const bool leftOver = continues || lines[i].start + lines[i].length < text.size();
        // When the line plus "…" fits, it is drawn as is; otherwise elidedText cuts the line to
        // fit and ends it with an ellipsis.
        if (last && leftOver)
            part = metrics.elidedText(part + u"…"_s, Qt::ElideRight, rect.width());
        painter.drawText(QRectF(rect.left(), y, rect.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        y += lineHeight;
    }
}

void fillBadge(QPainter &painter, const QRectF &rect, const QColor &color, qreal radius)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

void drawSpinner(QPainter &painter, const QPointF &centre, qreal diameter, const QColor &color,
                 qreal phase)
{
    constexpr int kSpokes = 12;
    const qreal outer = diameter / 2;
    const qreal inner = outer * 0.45;
    // Phase 0.5 puts the lead at spoke 6; phase 1.0 wraps to spoke 0.
    const int lead = int(std::floor(phase * kSpokes)) % kSpokes;
    painter.save();
    painter.translate(centre);
    for (int i = 0; i < kSpokes; ++i) {
        const int behind = (lead - i + kSpokes) % kSpokes;
        QColor spoke = color;
        // The lead spoke keeps the colour's full alpha; the one 11 steps behind keeps 1 −
        // 0.75·11/12, about 0.31 of it.
        spoke.setAlphaF(color.alphaF() * (1.0 - 0.75 * behind / kSpokes));
        // The stroke is a twelfth of the diameter but at least 1.5: a diameter of 24 gives 2.
        painter.setPen(QPen(spoke, std::max<qreal>(1.5, diameter / 12), Qt::SolidLine, Qt::RoundCap));
        // Subtracting π/2 puts spoke 0 at the top, and with y pointing down the spokes run
        // clockwise.
        const qreal angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
    painter.restore();
}

} // namespace CardPainting
