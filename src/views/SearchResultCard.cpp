#include "views/SearchResultCard.h"

#include "models/ImageDecoder.h"
#include "views/components/BadgeLabel.h"
#include "views/components/PlainLabel.h"
#include "views/components/RelativeAge.h"
#include "views/components/Theme.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kMaxImageHeight = 80;
constexpr qreal kPictureCornerRadius = 6;
// Past this the decode itself scales down: no card is this wide.
constexpr int kMaxImageWidth = 4096;
constexpr int kMaxTextLines = 3;

// The text cut to `lines` lines of `width`, one per line break of the result, the last one
// elided when text is left over. QTextLayout breaks lines only at U+2028, so the text's own line
// breaks become those first.
QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    QString laidOut = text;
    laidOut.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(u'\n', QChar::LineSeparator);
    laidOut.replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    QStringList shown;
    layout.beginLayout();
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        QString part = laidOut.mid(textLine.textStart(), textLine.textLength());
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back() == u' '))
            part.chop(1);
        const bool leftOver = textLine.textStart() + textLine.textLength() < laidOut.size();
        if (line == lines - 1 && leftOver)
            part = metrics.elidedText(part + u'…', Qt::ElideRight, width);
        shown << part;
    }
    layout.endLayout();
    return shown.join(u'\n');
}

} // namespace

// The picture of an image result: at its own size, or smaller to fit both the width the card
// gives it and the 80 px height, keeping its aspect ratio; on the window background, with
// rounded corners. It asks for no width of its own, so a wide picture never widens the list.
class SearchResultCard::Picture final : public QWidget
{
public:
    Picture(const QImage &image, QWidget *parent)
        : QWidget(parent)
        , m_image(image)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Where the picture is drawn inside a width of `width`.
    QRect pictureRect(int width) const
    {
        const QSize bound(std::max(1, width), kMaxImageHeight);
        QSize size = m_image.size();
        if (size.width() > bound.width() || size.height() > bound.height())
            size = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        return QRect(QPoint(0, 0), size);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return pictureRect(width).height(); }
    QSize sizeHint() const override { return pictureRect(m_image.width()).size(); }
    QSize minimumSizeHint() const override { return QSize(1, pictureRect(1).height()); }

protected:
    // The window background under the picture shows through its transparent parts and at the
    // edges of its rounded corners.
    void paintEvent(QPaintEvent *) override
    {
        const QRect target = pictureRect(width());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().windowBackground);
        painter.drawRoundedRect(QRectF(target), kPictureCornerRadius, kPictureCornerRadius);
        // The painter's own scale: the screen's pixel ratio, or that of an image the card is
        // rendered into.
        painter.drawImage(target.topLeft(), roundedAt(target.size(), painter.deviceTransform().m11()));
    }

private:
    // The picture at `size` with its corners cut round, made once for each size it is drawn at
    // (in device pixels, so the corners stay as sharp as a clipped drawing's). Clipping each
    // repaint to the rounded outline instead costs several times the plain copy this leaves,
    // and every picture that joins the list repaints the cards around it.
    const QImage &roundedAt(const QSize &size, qreal pixelRatio)
    {
        if (m_rounded.deviceIndependentSize().toSize() != size || m_rounded.devicePixelRatio() != pixelRatio)
            m_rounded = roundedPicture(m_image, size, pixelRatio);
        return m_rounded;
    }

    static QImage roundedPicture(const QImage &image, const QSize &size, qreal pixelRatio)
    {
        QImage rounded((QSizeF(size) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        rounded.setDevicePixelRatio(pixelRatio);
        rounded.fill(Qt::transparent);
        const QRectF area(QPointF(0, 0), QSizeF(size));
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(area, kPictureCornerRadius, kPictureCornerRadius);
        // The outline's coverage becomes the picture's alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, image);
        return rounded;
    }

    QImage m_image;
    QImage m_rounded;
};


SearchResultCard::SearchResultCard(const ClipboardEntry &item, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    if (item.contentType != QLatin1String("image")) {
        m_text = plainLabel(item.content.value_or(QString()), Theme::font(13), &Theme::primaryText, this);
        m_text->setWordWrap(true);
        column->addWidget(m_text);
    }
    m_age = plainLabel(RelativeAge::text(item.createdAt, QDateTime::currentDateTime()), Theme::font(11),
                       &Theme::secondaryText, this);
    column->addWidget(m_age);

    // Decoded on the shared pool, straight at the height shown: twenty results of large pictures
    // would otherwise hold the window for seconds. The picture joins the card on a later turn of
    // the event loop, once the card is whole; a card closed before then takes no picture.
    if (item.contentType == QLatin1String("image") && item.displayImageData) {
        ImageDecoder::deliverLater(this, [item] { return decodeDisplayImage(item, QSize(kMaxImageWidth, kMaxImageHeight)); })
            .then(this, [this](const QImage &image) { showImage(image); });
    }
}

QImage SearchResultCard::decodeDisplayImage(const ClipboardEntry &item, const QSize &bound)
{
    if (!item.displayImageData)
        return {};
    return ImageDecoder::decodeBase64Text(*item.displayImageData, bound);
}

void SearchResultCard::showImage(const QImage &image)
{
    if (image.isNull())
        return;
    m_image = new Picture(image, this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_image);
    if (m_item.isThumbnail) {
        auto *badge = new BadgeLabel(QStringLiteral("thumbnail"), 4, m_image);
        badge->setFont(Theme::font(10));
        Theme::setForeground(badge, Qt::white);
        badge->setColors(QColor(0, 0, 0, 128), ThemeColor());
        badge->setContentsMargins(6, 2, 6, 2);
        badge->adjustSize();
        m_badge = badge;
        placeBadge();
    }
    update();
    Q_EMIT imageShown();
}

// The badge sits in the picture's top-right corner, wherever the card's width puts that.
void SearchResultCard::placeBadge()
{
    if (!m_badge)
        return;
    const int pictureWidth = m_image->pictureRect(std::max(1, width() - 24)).width();
    m_badge->move(std::max(0, pictureWidth - m_badge->width() - 8), 8);
}

QRect SearchResultCard::pictureRect() const
{
    if (!m_image)
        return {};
    return m_image->pictureRect(m_image->width()).translated(m_image->pos());
}

void SearchResultCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
    // The text is cut to three lines of the width the card has now.
    if (m_text)
        m_text->setText(elideToLines(m_item.content.value_or(QString()), m_text->font(),
                                     std::max(1, width() - 24), kMaxTextLines));
}

void SearchResultCard::paintEvent(QPaintEvent *)
{
    // The age as of this drawing: a window opened again hours later must not say "4 sec. ago".
    // (QLabel ignores the same text again; a new one repaints only the age.)
    m_age->setText(RelativeAge::text(m_item.createdAt, m_clock()));
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_isHovering ? QPen(theme.accent, 1) : Qt::NoPen);
    painter.setBrush(m_isHovering ? theme.hoverSurface : theme.surface);
    painter.drawRoundedRect(box, 8, 8);
}

void SearchResultCard::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    update();
}

void SearchResultCard::followPointer()
{
    // Only the part of the card the list shows counts: a card half scrolled out is not hovered
    // from above the list.
    setHovering(isVisible() && visibleRegion().contains(mapFromGlobal(QCursor::pos())));
}

void SearchResultCard::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void SearchResultCard::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void SearchResultCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

QString SearchResultCard::ageText() const
{
    return m_age->text();
}
