/*
 * Paints each list row by reading a ClipboardEntry from the configured role, building a
 * ClipboardCardView for the row width minus both side insets, and drawing it shifted to
 * cardOrigin. Row heights come from ClipboardCardView::heightFor, using the size of a picture that
 * is already cached. A picture that is not yet cached therefore measures at the full placeholder
 * height. paint asks the image loader for a picture bounded in device pixels. It also records
 * whether a spinner was drawn, which the list reads back through takePaintedSpinner.
 */
#include "views/components/ClipboardCardDelegate.h"

#include "views/components/CardImageLoader.h"
#include "views/components/Theme.h"

#include <QPainter>

ClipboardCardDelegate::ClipboardCardDelegate(CardImageLoader *images, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_images(images)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

std::optional<ClipboardEntry> ClipboardCardDelegate::entryAt(const QModelIndex &index) const
{
    const QVariant value = index.data(m_entryRole);
    // Rows whose data holds no ClipboardEntry yield nothing; paint then draws nothing and
    // rowHeight returns 0.
    if (!value.canConvert<ClipboardEntry>())
        return std::nullopt;
    return value.value<ClipboardEntry>();
}

QPointF ClipboardCardDelegate::cardOrigin(const QRect &rowRect)
{
    return QPointF(rowRect.left() + kSideInset, rowRect.top() + kCardSpacing);
}

ClipboardCardView ClipboardCardDelegate::cardFor(const ClipboardEntry &entry, const QRect &rowRect) const
{
    // Clamped to 1 so that a row narrower than both insets still gives a positive card width: a 20
    // px row gives max(1, 20 - 32) = 1.
    const qreal width = std::max(1, rowRect.width() - 2 * kSideInset);
    return ClipboardCardView(entry, width, imageSizeOf(entry));
}

QString ClipboardCardDelegate::imageKeyOf(const ClipboardEntry &entry)
{
    if (!ClipboardCardView::isImage(entry) || !entry.displayImageData)
        return {};
    return CardImageLoader::keyFor(*entry.displayImageData);
}

std::optional<QSize> ClipboardCardDelegate::imageSizeOf(const ClipboardEntry &entry) const
{
    const QString key = imageKeyOf(entry);
    if (key.isEmpty())
        return std::nullopt;
    // Without a cached picture the size stays unknown, and the card lays out at the maximum
    // picture height.
    if (const QImage *image = m_images->cached(key))
        return image->size();
    return std::nullopt;
}

void ClipboardCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const auto entry = entryAt(index);
    if (!entry)
        return;
    const QRect row = option.rect;
    const qreal width = std::max(1, row.width() - 2 * kSideInset);

    ClipboardCardView::PaintState state;
    state.hover = m_hover ? m_hover(index) : 0;
    state.now = m_clock();
    state.spinnerPhase = m_spinnerPhase;
    if (ClipboardCardView::isImage(*entry) && entry->displayImageData) {
        // The bound is in device pixels so the picture can stay sharp on dense screens: a 400 px
        // card at ratio 2 gives (400 - 24) * 2 = 752 by 100 * 2 = 200.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize bound = (QSizeF(ClipboardCardView::contentWidth(width),
                                    ClipboardCardView::kImageMaxHeight) * dpr).toSize();
        state.image = m_images->image(*entry->displayImageData, bound);
    }
    const std::optional<QSize> imageSize =
        state.image ? std::optional<QSize>(state.image->size()) : std::nullopt;
    const ClipboardCardView card(*entry, width, imageSize);
    // Tells the list that a spinner is on screen so that it keeps its timer running; the flag is
    // mutable because paint is const.
    if (card.showsPlaceholder(state) || card.showsDownloadBadge())
        m_paintedSpinner = true;

    painter->save();
    painter->translate(cardOrigin(row));
    card.paint(*painter, Theme::current(), state);
    painter->restore();
}

int ClipboardCardDelegate::rowHeight(const QModelIndex &index, int rowWidth) const
{
    const auto entry = entryAt(index);
    if (!entry)
        return 0;
    // The inner max keeps the result at least 1 even for a zero or negative rowWidth.
    const qreal width = std::max(1, std::max(rowWidth, 2 * kSideInset + 1) - 2 * kSideInset);
    return kCardSpacing + int(std::ceil(ClipboardCardView::heightFor(*entry, width, imageSizeOf(*entry))));
}

QSize ClipboardCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The list stretches each row to its viewport; a narrow hint never asks for a horizontal
    // scroll bar.
    return {2 * kSideInset + 1, rowHeight(index, m_rowWidth > 0 ? m_rowWidth : option.rect.width())};
}
