/*
 * Lays out and paints one clipboard card with QPainter alone. The constructor fixes the card size,
 * the content rectangle and the button and badge rectangles once. paint, hitTest and rectOf then
 * read only those stored rectangles, so clicks are tested against the same geometry that was
 * drawn. heightFor repeats the constructor's height rule without building buttons, which keeps row
 * measurement cheap. The anonymous-namespace helpers measure text through CardPainting metrics and
 * size each badge from its label widths plus fixed paddings.
 */
#include "views/components/ClipboardCardView.h"

#include "views/components/CardPainting.h"
#include "views/components/RelativeAge.h"
#include "views/components/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal kImageCornerRadius = 6;
constexpr qreal kBadgeRadius = 4;
constexpr qreal kOuterBadgePadding = 6;
constexpr qreal kButtonSpacing = 8;
constexpr qreal kRowSpacing = 4;
// The spinner diameters are fractions of a 32 px base: 25.6 px for the placeholder and 16 px
// inside the download badge.
constexpr qreal kPlaceholderSpinner = 32 * 0.8;
constexpr qreal kDownloadSpinner = 32 * 0.5;
// More characters than two lines of even a screen-wide card hold; laying out the rest of a long
// text would only cost time on every paint.
constexpr qsizetype kMaxLaidOutCharacters = 600;

const QString kThumbnailText = u"thumbnail"_s;
const QString kUploadingIcon = u"⏳"_s;
const QString kUploadingText = u"Uploading..."_s;
const QString kFailedIcon = u"⚠"_s;
const QString kFailedText = u"Failed"_s;
const QString kRetryIcon = u"↻"_s;
const QString kDownloadingText = u"Downloading..."_s;
const QString kLoadingText = u"Loading..."_s;

using CardPainting::fontOf;
using CardPainting::metricsOf;

qreal textWidth(int size, const QString &text)
{
    return metricsOf(size).horizontalAdvance(text);
}

qreal textHeight(int size)
{
    return metricsOf(size).height();
}

// The card's text frame: at least 34 px, two lines when the font needs more.
qreal textFrameHeight()
{
    return std::max(ClipboardCardView::kTextMinHeight, 2 * metricsOf(13).lineSpacing());
}

qreal pictureHeight(qreal contentWidth, std::optional<QSize> imageSize)
{
    // Without a known, non-empty size, the picture area takes the full 100 px, the same height the
    // placeholder uses.
    if (!imageSize || imageSize->isEmpty())
        return ClipboardCardView::kImageMaxHeight;
    // The height follows the aspect ratio at the content width, clamped to 1..100: at width 376,
    // an 800x400 image gives 188, clamped to 100, and a 1000x200 image gives 75.2.
    const qreal natural = contentWidth * imageSize->height() / imageSize->width();
    return std::clamp<qreal>(natural, 1, ClipboardCardView::kImageMaxHeight);
}

QSizeF uploadingBadgeSize()
{
    // Width is the 6 px side padding, icon, gap, label and 6 px padding; height is the text plus 3
    // px above and below, the insets paintUploadBadge removes with adjusted(6, 3, -6, -3).
    return {6 + textWidth(10, kUploadingIcon) + kRowSpacing + textWidth(10, kUploadingText) + 6,
            3 + textHeight(10) + 3};
}

QSizeF failedBadgeSize()
{
    return {6 + textWidth(10, kFailedIcon) + kRowSpacing + textWidth(10, kFailedText) + kRowSpacing
                + textWidth(10, kRetryIcon) + 6,
            3 + textHeight(10) + 3};
}

QSizeF downloadBadgeSize()
{
    // The inner line is as tall as the larger of the spinner and the 9 px text.
    return {6 + kDownloadSpinner + kRowSpacing + textWidth(9, kDownloadingText) + 6,
            3 + std::max(kDownloadSpinner, textHeight(9)) + 3};
}

// The platform's standard red, in the shade of the current theme half.
QColor standardRed(const Theme &theme)
{
    // Picks the lighter red when the window background is dark (lightness below 128) and the
    // deeper red otherwise.
    return theme.windowBackground.lightness() < 128 ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor blend(const QColor &from, const QColor &to, qreal t)
{
    // Interpolates each channel linearly, alpha included: t = 0 gives from, t = 1 gives to.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

ClipboardCardView::ClipboardCardView(const ClipboardEntry &entry, qreal width,
                                     std::optional<QSize> imageSize)
    : m_entry(entry)
{
    const qreal innerWidth = contentWidth(width);
    // Image cards size their content from the picture; text cards always use the fixed text frame,
    // whatever the text's length.
    const qreal contentHeight = isImage(entry) ? pictureHeight(innerWidth, imageSize)
                                               : textFrameHeight();
    m_size = {width, contentHeight + 2 * kPadding};
    m_contentRect = {kPadding, kPadding, innerWidth, contentHeight};
    // Must follow the m_size assignment, because buttons and the download badge are anchored to
    // the card's bottom-right corner.
    layOutButtons();
    layOutBadges();
}

qreal ClipboardCardView::heightFor(const ClipboardEntry &entry, qreal width,
                                   std::optional<QSize> imageSize)
{
    const qreal contentHeight = isImage(entry) ? pictureHeight(contentWidth(width), imageSize)
                                               : textFrameHeight();
    return contentHeight + 2 * kPadding;
}

void ClipboardCardView::layOutButtons()
{
    // Only the first button depends on the type; delete and bookmark always follow, so the card
    // always holds three buttons.
    if (isImage(m_entry))
        m_buttons.append({Target::ViewImage, u"👁"_s, 14, {}});
    else
        m_buttons.append({Target::Edit, u"✎"_s, 14, {}});
    m_buttons.append({Target::Delete, u"🗑"_s, 14, {}});
    m_buttons.append({Target::ToggleBookmark, bookmarkLabel(), 17, {}});

    qreal rowHeight = 0;
    // All buttons share one row as tall as the tallest label, and each label is centred vertically
    // in it, so glyphs of different sizes line up.
    for (const Button &button : std::as_const(m_buttons))
        rowHeight = std::max(rowHeight, textHeight(button.fontSize));
    qreal right = m_size.width() - kOuterBadgePadding;
    const qreal rowBottom = m_size.height() - kOuterBadgePadding;
    // Placed right to left from 6 px inside the bottom-right corner, with 8 px between labels, so
    // the bookmark button ends up rightmost.
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        const qreal width = textWidth(it->fontSize, it->label);
        const qreal height = textHeight(it->fontSize);
        it->rect = QRectF(right - width, rowBottom - rowHeight + (rowHeight - height) / 2, width, height);
        right -= width + kButtonSpacing;
    }
}

void ClipboardCardView::layOutBadges()
{
    switch (uploadBadge()) {
    case UploadBadge::Uploading:
        // Anchored at (-4, -4) so that the badge overhangs the card's top-left corner.
        m_uploadBadgeRect = QRectF(QPointF(-kBadgeOverhang, -kBadgeOverhang), uploadingBadgeSize());
        break;
    case UploadBadge::Failed:
        m_uploadBadgeRect = QRectF(QPointF(-kBadgeOverhang, -kBadgeOverhang), failedBadgeSize());
        break;
    case UploadBadge::None:
        break;
    }
    if (showsDownloadBadge()) {
        const QSizeF size = downloadBadgeSize();
        // Sits in the same bottom-right corner as the button row.
        m_downloadBadgeRect = QRectF(m_size.width() - kOuterBadgePadding - size.width(),
                                     m_size.height() - kOuterBadgePadding - size.height(),
                                     size.width(), size.height());
    }
}

ClipboardCardView::UploadBadge ClipboardCardView::uploadBadge() const
{
    // Uploading takes precedence when both flags are set.
    if (m_entry.isUploading)
        return UploadBadge::Uploading;
    if (m_entry.uploadFailed)
        return UploadBadge::Failed;
    return UploadBadge::None;
}

bool ClipboardCardView::showsThumbnailBadge() const
{
    // The thumbnail label stays hidden while either upload badge shows.
    return isImage(m_entry) && m_entry.isThumbnail && !m_entry.isUploading && !m_entry.uploadFailed;
}

QString ClipboardCardView::bookmarkLabel() const
{
    return m_entry.isBookmarked ? u"❤"_s : u"♡"_s;
}

QString ClipboardCardView::ageText(const QDateTime &now) const
{
    return RelativeAge::text(m_entry.createdAt, now);
}

ClipboardCardView::Target ClipboardCardView::hitTest(const QPointF &point) const
{
    // Topmost first: the download badge lies over the buttons and, having no action of its
    // own, lets the click copy like the rest of the card.
    if (m_downloadBadgeRect.contains(point))
        return Target::Body;
    for (const Button &button : m_buttons) {
        if (button.rect.contains(point))
            return button.target;
    }
    // Only the failed badge answers with Retry; over the uploading badge a point falls to Body
    // inside the card, or to None in the overhang outside it.
    if (uploadBadge() == UploadBadge::Failed && m_uploadBadgeRect.contains(point))
        return Target::Retry;
    if (QRectF(QPointF(0, 0), m_size).contains(point))
        return Target::Body;
    return Target::None;
}

QString ClipboardCardView::toolTip(Target target)
{
    switch (target) {
    case Target::Retry: return u"Click to Retry Upload"_s;
    case Target::ViewImage: return u"View Image"_s;
    case Target::Edit: return u"Edit"_s;
    case Target::Delete: return u"Delete"_s;
    case Target::ToggleBookmark: return u"Toggle Bookmark"_s;
    case Target::Body:
    case Target::None: break;
    }
    return {};
}

QRectF ClipboardCardView::rectOf(Target target) const
{
    for (const Button &button : m_buttons) {
        if (button.target == target)
            return button.rect;
    }
    // Retry yields the badge rectangle only while the upload has failed; any other absent target
    // gives an empty rectangle.
    if (target == Target::Retry && uploadBadge() == UploadBadge::Failed)
        return m_uploadBadgeRect;
    if (target == Target::Body)
        return QRectF(QPointF(0, 0), m_size);
    return {};
}

void ClipboardCardView::paint(QPainter &painter, const Theme &theme, const PaintState &state) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintBackground(painter, theme, state.hover);
    if (isImage(m_entry))
        paintImage(painter, theme, state);
    else
        paintText(painter, theme);
    paintUploadBadge(painter, theme);
    paintAgeChip(painter, state);
    paintButtons(painter, theme, state.hover);
    paintDownloadBadge(painter, state);
    painter.restore();
}

void ClipboardCardView::paintBackground(QPainter &painter, const Theme &theme, qreal hover) const
{
    const QRectF card(QPointF(0, 0), m_size);
    painter.setPen(Qt::NoPen);
    // The fill slides from the surface colour towards the hover surface as hover goes from 0 to 1.
    painter.setBrush(blend(theme.surface, theme.hoverSurface, hover));
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
    if (hover > 0) {
        QColor border = theme.accent;
        // The accent border fades in by scaling its alpha with hover, and the half-pixel inset
        // keeps the 1 px pen inside the rounded card.
        border.setAlphaF(border.alphaF() * hover);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
}

void ClipboardCardView::paintText(QPainter &painter, const Theme &theme) const
{
    // A missing content draws as an empty text.
    const QString content = m_entry.content.value_or(QString());
    // Only the first 600 characters are laid out; the last argument to drawLines is true exactly
    // when characters were dropped.
    QString text = content.left(kMaxLaidOutCharacters);
    // Newlines become Unicode line separators so that the text layout breaks the line there, and
    // carriage returns are dropped so CRLF text leaves no stray characters.
    text.replace(u'\n', QChar::LineSeparator);
    text.remove(u'\r');
    CardPainting::drawLines(painter, m_contentRect, text, 13, theme.primaryText, 2,
                            content.size() > kMaxLaidOutCharacters);
}

void ClipboardCardView::paintImage(QPainter &painter, const Theme &theme, const PaintState &state) const
{
    const QRectF area = m_contentRect;
    QPainterPath clip;
    clip.addRoundedRect(area, kImageCornerRadius, kImageCornerRadius);
    painter.save();
    // The rounded clip is intersected with any clip already set, and the matching restore removes
    // it before the thumbnail badge is drawn.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(area, theme.windowBackground);
    if (state.image && !state.image->isNull()) {
        // The picture is scaled to fit the area keeping its aspect ratio and centred, so the
        // window background shows as bars beside it or above and below it.
        const QSizeF fitted = QSizeF(state.image->size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.left() + (area.width() - fitted.width()) / 2,
                            area.top() + (area.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *state.image);
    } else {
        // The placeholder stacks the spinner, a 4 px gap and the text, and centres the whole stack
        // vertically in the area.
        const qreal textH = textHeight(11);
        const qreal stackHeight = kPlaceholderSpinner + 4 + textH;
        const qreal top = area.top() + (area.height() - stackHeight) / 2;
        const QPointF spinnerCentre(area.center().x(), top + kPlaceholderSpinner / 2);
        CardPainting::drawSpinner(painter, spinnerCentre, kPlaceholderSpinner, theme.secondaryText,
                                  state.spinnerPhase);
        const QRectF textRect(area.left(), top + kPlaceholderSpinner + 4, area.width(), textH);
        CardPainting::drawText(painter, textRect, Qt::AlignCenter, kLoadingText, 11, theme.secondaryText);
    }
    painter.restore();

    if (showsThumbnailBadge()) {
        // The thumbnail label sits 6 px inside the picture's top-right corner, padded 6 px at the
        // sides and 2 px above and below.
        const QSizeF size(6 + textWidth(10, kThumbnailText) + 6, 2 + textHeight(10) + 2);
        const QRectF badge(area.right() - kOuterBadgePadding - size.width(),
                           area.top() + kOuterBadgePadding, size.width(), size.height());
        CardPainting::fillBadge(painter, badge, QColor(0, 0, 0, 128), kBadgeRadius);
        CardPainting::drawText(painter, badge, Qt::AlignCenter, kThumbnailText, 10, Qt::white);
    }
}

void ClipboardCardView::paintUploadBadge(QPainter &painter, const Theme &theme) const
{
    const UploadBadge badge = uploadBadge();
    if (badge == UploadBadge::None)
        return;
    const QRectF rect = m_uploadBadgeRect;
    const bool failed = badge == UploadBadge::Failed;
    // A failed upload uses the standard red at 80 % opacity; an upload in progress uses black at
    // 50 %.
    QColor background = failed ? standardRed(theme) : QColor(Qt::black);
    background.setAlphaF(failed ? 0.8 : 0.5);
    CardPainting::fillBadge(painter, rect, background, kBadgeRadius);

    const QRectF line = rect.adjusted(6, 3, -6, -3);
    qreal x = line.left();
    // Each part is drawn at x, then moves x on by its width plus the 4 px gap, the same sum the
    // badge-size helpers use, so the parts fill the badge.
    auto part = [&](const QString &text, const QColor &color) {
        const qreal width = textWidth(10, text);
        CardPainting::drawText(painter, QRectF(x, line.top(), width, line.height()),
                               Qt::AlignLeft | Qt::AlignVCenter, text, 10, color);
        x += width + kRowSpacing;
    };
    if (failed) {
        part(kFailedIcon, theme.danger);
        part(kFailedText, Qt::white);
        part(kRetryIcon, Qt::white);
    } else {
        part(kUploadingIcon, Qt::white);
        part(kUploadingText, Qt::white);
    }
}

void ClipboardCardView::paintAgeChip(QPainter &painter, const PaintState &state) const
{
    // The chip shows only while hovered, fades with the hover value, and is skipped when the age
    // text is empty.
    if (state.hover <= 0)
        return;
    const QString text = ageText(state.now);
    if (text.isEmpty())
        return;
    const QSizeF size(6 + textWidth(10, text) + 6, 2 + textHeight(10) + 2);
    const QRectF chip(kOuterBadgePadding, m_size.height() - kOuterBadgePadding - size.height(),
                      size.width(), size.height());
    painter.save();
    painter.setOpacity(state.hover);
    CardPainting::fillBadge(painter, chip, QColor(0, 0, 0, 179), kBadgeRadius);
    CardPainting::drawText(painter, chip, Qt::AlignCenter, text, 10, Qt::white);
    painter.restore();
}

void ClipboardCardView::paintButtons(QPainter &painter, const Theme &theme, qreal hover) const
{
    if (hover <= 0)
        return;
    painter.save();
    painter.setOpacity(hover);
    for (const Button &button : m_buttons) {
        QColor color = theme.secondaryText;
        // Delete and a filled bookmark use the danger colour; every other label uses the secondary
        // text colour.
        if (button.target == Target::Delete
            || (button.target == Target::ToggleBookmark && m_entry.isBookmarked))
            color = theme.danger;
        CardPainting::drawText(painter, button.rect, Qt::AlignCenter, button.label, button.fontSize,
                               color);
    }
    painter.restore();
}

void ClipboardCardView::paintDownloadBadge(QPainter &painter, const PaintState &state) const
{
    if (!showsDownloadBadge())
        return;
    const QRectF rect = m_downloadBadgeRect;
    CardPainting::fillBadge(painter, rect, QColor(0, 0, 0, 153), kBadgeRadius);
    const QRectF line = rect.adjusted(6, 3, -6, -3);
    // The spinner is centred vertically at the left of the inner line, and the text takes the
    // remaining width after the gap.
    CardPainting::drawSpinner(painter, QPointF(line.left() + kDownloadSpinner / 2, line.center().y()),
                              kDownloadSpinner, Qt::white, state.spinnerPhase);
    const QRectF textRect(line.left() + kDownloadSpinner + kRowSpacing, line.top(),
                          line.width() - kDownloadSpinner - kRowSpacing, line.height());
    CardPainting::drawText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, kDownloadingText, 9,
                           Qt::white);
}
