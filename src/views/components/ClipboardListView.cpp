#include "views/components/ClipboardListView.h"

#include "viewmodels/ClipboardItemModel.h"
#include "views/components/CardImageLoader.h"
#include "views/components/CardPainting.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/Theme.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kBottomInset = 16;
constexpr int kFooterPadding = 20;
constexpr int kFooterFontSize = 14;
constexpr int kScrollToTopMs = 200;
constexpr int kSpinnerIntervalMs = 80;
constexpr int kSpinnerSteps = 12;

} // namespace

ClipboardListView::ClipboardListView(HttpClient &http, const AppConfig &config, QWidget *parent)
    : QListView(parent)
    , m_images(new CardImageLoader(http, config, this))
    , m_delegate(new ClipboardCardDelegate(m_images, this))
{
    m_delegate->setEntryRole(ClipboardItemModel::EntryRole);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);

    m_delegate->setHoverLookup([this](const QModelIndex &index) { return hoverOf(index); });
    connect(m_images, &CardImageLoader::imageReady, this, &ClipboardListView::onImageReady);
    connect(m_images, &CardImageLoader::imageFailed, this, [this] { viewport()->update(); });

    m_spinnerTimer.setInterval(kSpinnerIntervalMs);
    connect(&m_spinnerTimer, &QTimer::timeout, this, &ClipboardListView::tickSpinner);
    Theme::styleScrollArea(this, &Theme::windowBackground);
}

ClipboardListView::~ClipboardListView() = default;

void ClipboardListView::setEntryRole(int role)
{
    m_delegate->setEntryRole(role);
    scheduleDelayedItemsLayout();
}

void ClipboardListView::setClock(std::function<QDateTime()> clock)
{
    m_delegate->setClock(std::move(clock));
    viewport()->update();
}

void ClipboardListView::setFooterText(const std::optional<QString> &text)
{
    if (m_footerText == text)
        return;
    m_footerText = text;
    updateGeometries();
    viewport()->update();
}

void ClipboardListView::scrollToTop()
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() == bar->minimum())
        return;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->minimum());
    animation->setDuration(kScrollToTopMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant &value) { bar->setValue(value.toInt()); });
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- layout --------------------------------------------------------------------------------

int ClipboardListView::footerHeight() const
{
    if (!m_footerText)
        return 0;
    return kFooterPadding + int(std::ceil(CardPainting::metricsOf(kFooterFontSize).height()))
        + kFooterPadding;
}

int ClipboardListView::contentBottom() const
{
    return m_rowsHeight;
}

int ClipboardListView::wideRowWidth() const
{
    return contentsRect().width();
}

void ClipboardListView::doItemsLayout()
{
    // QListView lays the rows out and then calls updateGeometries(): only then does
    // contentsSize() hold the rows alone.
    m_rowsLaidOut = true;
    m_layoutWidth = viewport()->width();
    m_delegate->setRowWidth(m_layoutWidth);
    QListView::doItemsLayout();
}

bool ClipboardListView::rowsExceedAt(int rowWidth, int limit) const
{
    if (rowWidth == m_layoutWidth)
        return m_rowsHeight > limit;
    // Only rows that fit on screen are measured: the first that passes the limit decides.
    int height = 0;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int row = 0; row < rows && height <= limit; ++row)
        height += m_delegate->rowHeight(model()->index(row, modelColumn(), rootIndex()), rowWidth);
    return height > limit;
}

void ClipboardListView::updateGeometries()
{
    const bool hasRows = model() && model()->rowCount(rootIndex()) > 0;
    if (std::exchange(m_rowsLaidOut, false) || !hasRows)
        m_rowsHeight = hasRows ? contentsSize().height() : 0;
    // The loading text and the bottom inset are no rows: they join the contents here, so that
    // QListView computes the one scroll range itself.
    const int extra = footerHeight() + kBottomInset;
    resizeContents(contentsSize().width(), m_rowsHeight + extra);
    updateScrollBarPolicy(extra);
    QListView::updateGeometries();
    if (!hasRows) {
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, std::max(0, extra - viewport()->height()));
        bar->setPageStep(viewport()->height());
    }
    if (std::exchange(m_hoverAfterLayout, false))
        hoverUnderPointer();
}

void ClipboardListView::updateScrollBarPolicy(int extra)
{
    // Image rows take their height from the width, and the scroll bar takes width: with the
    // bar left to decide by itself, a list whose content is about the viewport's height would
    // show it, grow shorter, hide it, grow taller, without end. The bar is shown exactly when
    // the rows at the full width do not fit, which no state of the bar changes.
    if (m_layoutWidth < 0)
        return; // nothing laid out yet
    const int limit = contentsRect().height() - extra;
    const bool narrowOverflows = m_layoutWidth < wideRowWidth() && m_rowsHeight > limit;
    const bool overflows = narrowOverflows || rowsExceedAt(wideRowWidth(), limit);
    const Qt::ScrollBarPolicy policy = overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

void ClipboardListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Image rows take their height from the width; a later turn lays them out again, never
    // this resize, which a scroll bar's change may have started from inside a layout.
    if (viewport()->width() != m_layoutWidth)
        scheduleDelayedItemsLayout();
}

void ClipboardListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                    const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // Only an image row changes height (a new picture, or the placeholder while it loads).
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const auto entry = m_delegate->entryAt(model()->index(row, modelColumn(), rootIndex()));
        if (entry && ClipboardCardView::isImage(*entry)) {
            scheduleDelayedItemsLayout();
            break;
        }
    }
}

void ClipboardListView::reset()
{
    m_images->forgetFailures();
    // The rows are new (a load replaced them) while the pointer may still rest on a card, as it
    // does when the popup comes on screen under it: that card is hovered again once the new
    // rows are laid out, from where its fade had got to.
    m_carriedHover = hoverOf(m_hovered);
    for (const Fade &fade : std::as_const(m_fades)) {
        if (fade.animation)
            fade.animation->stop();
    }
    m_fades.clear();
    m_hovered = QPersistentModelIndex();
    m_hoverAfterLayout = true;
    QListView::reset();
}

void ClipboardListView::hoverUnderPointer()
{
    if (!viewport()->underMouse())
        return;
    const Hit hit = hitAt(viewport()->mapFromGlobal(QCursor::pos()));
    if (hit.target == ClipboardCardView::Target::None)
        return;
    m_fades.append({QPersistentModelIndex(hit.index), nullptr, m_carriedHover});
    setHovered(hit.index);
}

void ClipboardListView::onImageReady(const QString &key)
{
    // A picture that is not 100 px tall changes its row's height: lay out again, once for a
    // burst of arrivals. Otherwise repainting is enough.
    const QImage *image = m_images->cached(key);
    const qreal width = ClipboardCardView::contentWidth(viewport()->width() - 2 * ClipboardCardDelegate::kSideInset);
    if (image && width * image->height() / std::max(1, image->width()) < ClipboardCardView::kImageMaxHeight)
        scheduleDelayedItemsLayout();
    viewport()->update();
}

// ---- painting ------------------------------------------------------------------------------

void ClipboardListView::paintEvent(QPaintEvent *event)
{
    m_delegate->setSpinnerPhase(qreal(m_spinnerStep) / kSpinnerSteps);
    QListView::paintEvent(event);
    if (m_footerText) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int top = contentBottom() - verticalOffset();
        const QRect rect(kFooterPadding, top + kFooterPadding,
                         std::max(0, viewport()->width() - 2 * kFooterPadding),
                         footerHeight() - 2 * kFooterPadding);
        CardPainting::drawText(painter, rect, Qt::AlignCenter, *m_footerText, kFooterFontSize,
                               Theme::current().secondaryText);
    }
    // A visible spinner keeps turning; with none on screen the timer stops.
    if (m_delegate->takePaintedSpinner()) {
        if (!m_spinnerTimer.isActive())
            m_spinnerTimer.start();
    } else {
        m_spinnerTimer.stop();
    }
}

void ClipboardListView::tickSpinner()
{
    m_spinnerStep = (m_spinnerStep + 1) % kSpinnerSteps;
    viewport()->update();
}

// ---- hit-testing, clicks and tooltips --------------------------------------------------------

ClipboardListView::Hit ClipboardListView::hitAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const auto entry = m_delegate->entryAt(index);
    if (!entry)
        return {};
    const QRect row = visualRect(index);
    const ClipboardCardView card = m_delegate->cardFor(*entry, row);
    return {index, card.hitTest(QPointF(point) - ClipboardCardDelegate::cardOrigin(row))};
}

QRect ClipboardListView::targetRect(const QModelIndex &index, ClipboardCardView::Target target) const
{
    const auto entry = m_delegate->entryAt(index);
    if (!entry)
        return {};
    const QRect row = visualRect(index);
    const QRectF rect = m_delegate->cardFor(*entry, row).rectOf(target);
    return rect.translated(ClipboardCardDelegate::cardOrigin(row)).toAlignedRect();
}

void ClipboardListView::mousePressEvent(QMouseEvent *event)
{
    // No selection, no drag: the list only routes clicks to the card's actions.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    m_pressedIndex = hit.index;
    m_pressedTarget = hit.target;
    event->accept();
}

void ClipboardListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    const bool sameTarget = m_pressedIndex.isValid() && hit.index == QModelIndex(m_pressedIndex)
        && hit.target == m_pressedTarget;
    m_pressedIndex = QPersistentModelIndex();
    m_pressedTarget = ClipboardCardView::Target::None;
    event->accept();
    if (sameTarget)
        dispatch(hit);
}

void ClipboardListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click starts no second action.
    event->accept();
}

void ClipboardListView::dispatch(const Hit &hit)
{
    const auto entry = m_delegate->entryAt(hit.index);
    if (!entry)
        return;
    using Target = ClipboardCardView::Target;
    switch (hit.target) {
    case Target::Body: Q_EMIT copyRequested(*entry); break;
    case Target::Retry: Q_EMIT retryRequested(*entry); break;
    case Target::ViewImage: Q_EMIT viewImageRequested(*entry); break;
    case Target::Edit: Q_EMIT editRequested(*entry); break;
    case Target::Delete: Q_EMIT deleteRequested(*entry); break;
    case Target::ToggleBookmark: Q_EMIT toggleBookmarkRequested(*entry); break;
    case Target::None: break;
    }
}

bool ClipboardListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitAt(help->pos());
        const QString text = ClipboardCardView::toolTip(hit.target);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(), targetRect(hit.index, hit.target));
        }
        return true;
    }
    if (event->type() == QEvent::Leave)
        setHovered(QModelIndex());
    // The window may come on screen under a resting pointer, or the pointer come back to where
    // it last moved: no motion follows then, only the entry, which says where the pointer is.
    if (const auto *enter = event->type() == QEvent::Enter ? dynamic_cast<QEnterEvent *>(event) : nullptr)
        hoverAt(enter->position().toPoint());
    return QListView::viewportEvent(event);
}

// ---- hover ---------------------------------------------------------------------------------

void ClipboardListView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position().toPoint());
    event->accept();
}

void ClipboardListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The wheel moves the cards under a pointer that stays put, and no motion follows: the card
    // now under it takes the hover.
    if (viewport()->underMouse())
        hoverAt(viewport()->mapFromGlobal(QCursor::pos()));
}

void ClipboardListView::hoverAt(const QPoint &point)
{
    const Hit hit = hitAt(point);
    setHovered(hit.target == ClipboardCardView::Target::None ? QModelIndex() : hit.index);
}

void ClipboardListView::leaveEvent(QEvent *event)
{
    setHovered(QModelIndex());
    QListView::leaveEvent(event);
}

qreal ClipboardListView::hoverOf(const QModelIndex &index) const
{
    for (const Fade &fade : m_fades) {
        if (fade.index == index)
            return fade.value;
    }
    return 0;
}

void ClipboardListView::setHovered(const QModelIndex &index)
{
    if (QModelIndex(m_hovered) == index)
        return;
    if (m_hovered.isValid())
        fadeTo(m_hovered, 0);
    m_hovered = index;
    if (index.isValid())
        fadeTo(index, 1);
}

void ClipboardListView::fadeTo(const QModelIndex &index, qreal target)
{
    auto it = std::find_if(m_fades.begin(), m_fades.end(),
                           [&](const Fade &fade) { return fade.index == index; });
    if (it == m_fades.end()) {
        m_fades.append({QPersistentModelIndex(index), nullptr, 0});
        it = m_fades.end() - 1;
    }
    if (it->animation)
        it->animation->stop();
    if (m_fadeDuration <= 0) {
        it->value = target;
        if (target <= 0)
            m_fades.erase(it);
        viewport()->update(visualRect(index));
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(it->value);
    animation->setEndValue(target);
    animation->setDuration(int(m_fadeDuration * std::abs(target - it->value)));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    it->animation = animation;
    const QPersistentModelIndex persistent(index);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, persistent, animation](const QVariant &value) {
        for (Fade &fade : m_fades) {
            if (fade.animation == animation)
                fade.value = value.toReal();
        }
        if (persistent.isValid())
            viewport()->update(visualRect(persistent));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
        m_fades.removeIf([&](const Fade &fade) {
            return fade.animation == animation && target <= 0;
        });
        for (Fade &fade : m_fades) {
            if (fade.animation == animation)
                fade.animation = nullptr;
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
