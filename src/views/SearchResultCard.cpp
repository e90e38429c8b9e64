#include "views/SearchResultCard.h"

#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "views/components/RelativeAge.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kMaxImageHeight = 80;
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

QPixmap roundedPixmap(const QImage &image, int radius)
{
    QPixmap rounded(image.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rounded.rect()), radius, radius);
    painter.setClipPath(path);
    painter.drawImage(0, 0, image);
    return rounded;
}

} // namespace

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

    if (item.contentType == QLatin1String("image")) {
        // Decoded on the shared pool, straight at the height shown: twenty results of large
        // pictures would otherwise hold the window for seconds. The picture joins the card when
        // it is ready; a card closed before then takes no picture.
        if (item.displayImageData) {
            QtConcurrent::run(&ImageDecoder::sharedPool(), &SearchResultCard::decodeDisplayImage, item,
                              QSize(kMaxImageWidth, kMaxImageHeight))
                .then(this, [this](const QImage &image) { showImage(image); });
        }
    } else {
        m_text = new QLabel(this);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setFont(Theme::font(13));
        m_text->setWordWrap(true);
        m_text->setText(item.content.value_or(QString()));
        column->addWidget(m_text);
    }
    m_age = new QLabel(RelativeAge::text(item.createdAt, QDateTime::currentDateTime()), this);
    m_age->setTextFormat(Qt::PlainText);
    m_age->setFont(Theme::font(11));
    column->addWidget(m_age);

    connect(&ThemeManager::shared(), &ThemeManager::isDarkModeChanged, this, &SearchResultCard::applyTheme);
    applyTheme();
}

QImage SearchResultCard::decodeDisplayImage(const ClipboardEntry &item, const QSize &bound)
{
    if (!item.displayImageData)
        return {};
    const auto bytes = DisplayImageData::base64Payload(*item.displayImageData);
    return bytes ? ImageDecoder::decode(*bytes, bound) : QImage();
}

void SearchResultCard::showImage(const QImage &image)
{
    if (image.isNull())
        return;
    const QImage scaled = image.height() > kMaxImageHeight
                              ? image.scaledToHeight(kMaxImageHeight, Qt::SmoothTransformation)
                              : image;
    m_image = new QLabel(this);
    m_image->setPixmap(roundedPixmap(scaled, 6));
    m_image->setFixedSize(scaled.size());
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_image, 0, Qt::AlignLeft);
    if (m_item.isThumbnail) {
        m_badge = new QLabel(QStringLiteral("thumbnail"), m_image);
        m_badge->setFont(Theme::font(10));
        m_badge->setContentsMargins(6, 2, 6, 2);
        m_badge->adjustSize();
        m_badge->move(std::max(0, scaled.width() - m_badge->width() - 8), 8);
    }
    applyTheme();
    Q_EMIT imageShown();
}

void SearchResultCard::applyTheme()
{
    const Theme theme = Theme::current();
    if (m_text)
        Theme::setForeground(m_text, theme.primaryText);
    Theme::setForeground(m_age, theme.secondaryText);
    if (m_badge) {
        Theme::setForeground(m_badge, Qt::white);
        m_badge->setAutoFillBackground(true);
        QPalette palette = m_badge->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        m_badge->setPalette(palette);
    }
    update();
}

void SearchResultCard::resizeEvent(QResizeEvent *event)
{
    // The text is cut to three lines of the width the card has now.
    if (m_text)
        m_text->setText(elideToLines(m_item.content.value_or(QString()), m_text->font(),
                                     std::max(1, width() - 24), kMaxTextLines));
    QWidget::resizeEvent(event);
}

void SearchResultCard::paintEvent(QPaintEvent *)
{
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
