/*
 * Draws a rounded, bordered box with a blurred black shadow in a margin around it, and follows the
 * compositing manager as it comes and goes. Each change the Compositor reports runs
 * applyShadowMargin, which resets the margin, refits the holder and its window on screen, and
 * drops the cached shadow. shadowImage renders the shadow again on the next paint. paintBox is
 * static so views that paint themselves can draw the same box.
 */
#include "views/components/RoundedBox.h"

#include "platform/Compositor.h"
#include "views/components/ScreenFit.h"
#include "views/components/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace {

// Three box blurs of this half-width approximate a Gaussian whose spread matches a shadow of
// radius 20 (sigma about 10).
constexpr int kBlurHalfWidth = 10;

// This is a running-sum box filter of width 21: each output is the truncated mean of the 21 inputs
// centred on it, and positions outside the line count as 0, so edges fade out. Adding the entering
// sample and removing the leaving one keeps each line O(n). For example, a lone 255 becomes 12
// (255/21) across 21 samples. The result is swapped into `line`, and scratch must hold n values.
void boxBlurLine(std::vector<int> &line, std::vector<int> &scratch)
{
    const int n = int(line.size());
    const int window = 2 * kBlurHalfWidth + 1;
    int sum = 0;
    for (int i = -kBlurHalfWidth; i <= kBlurHalfWidth; ++i)
        sum += (i >= 0 && i < n) ? line[i] : 0;
    for (int i = 0; i < n; ++i) {
        scratch[i] = sum / window;
        const int leaving = i - kBlurHalfWidth;
        const int entering = i + kBlurHalfWidth + 1;
        sum += (entering < n ? line[entering] : 0) - (leaving >= 0 ? line[leaving] : 0);
    }
    line.swap(scratch);
}

// Blurs the alpha channel of a premultiplied black image in place, rows then columns, 3 times.
void blurAlpha(QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(row[x]);
    }
    std::vector<int> line;
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        line.resize(width);
        scratch.resize(width);
        for (int y = 0; y < height; ++y) {
            std::copy_n(alpha.begin() + qsizetype(y) * width, width, line.begin());
            boxBlurLine(line, scratch);
            std::copy(line.begin(), line.end(), alpha.begin() + qsizetype(y) * width);
        }
        line.resize(height);
        scratch.resize(height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y)
                line[y] = alpha[size_t(y) * width + x];
            boxBlurLine(line, scratch);
            for (int y = 0; y < height; ++y)
                alpha[size_t(y) * width + x] = line[y];
        }
    }
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * width + x]);
    }
}

} // namespace

RoundedBox::RoundedBox(const Style &style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    applyShadowMargin();
    // Connecting to runningChanged keeps the margin following the compositing manager for the
    // box's lifetime.
    connect(&Compositor::shared(), &Compositor::runningChanged, this, &RoundedBox::applyShadowMargin);
}

int RoundedBox::shadowMargin(const Style &style)
{
    return style.shadowOpacity > 0 && Compositor::shared().isRunning() ? kShadowRadius : 0;
}

qreal RoundedBox::windowCornerRadius(qreal radius)
{
    return Compositor::shared().isRunning() ? radius : 0;
}

void RoundedBox::setHolder(QWidget *holder, const QSize &boxSize)
{
    m_holder = holder;
    m_boxSize = boxSize;
    applyShadowMargin();
}

void RoundedBox::applyShadowMargin()
{
    const int margin = shadowMargin(m_style);
    setContentsMargins(margin, margin, margin, margin);
    // The cached shadow is dropped because the margin, and with it the box's place in the widget,
    // may have changed.
    m_shadow = QImage();
    if (m_holder) {
        const QSize outer = outerSize(m_boxSize, m_style);
        // For example, boxSize 500×650 with a shadow fixes the holder at 540×690. A height of 0
        // fixes only the width to 540 and leaves the height to the layout.
        if (m_boxSize.height() > 0)
            m_holder->setFixedSize(outer);
        else
            m_holder->setFixedWidth(outer.width());
        // Only a visible window is refitted onto the screen after its size changes.
        if (QWidget *window = m_holder->window(); window->isVisible())
            ScreenFit::keepInside(window);
    }
    update();
}

QSize RoundedBox::outerSize(const QSize &boxSize, const Style &style)
{
    const int margin = shadowMargin(style);
    return boxSize + QSize(2 * margin, 2 * margin);
}

void RoundedBox::prepareWindow(QWidget *window)
{
    // Without a translucent background, the clear pixels around the box would be filled.
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAutoFillBackground(false);
}

void RoundedBox::paintBox(QPainter &painter, const QRectF &box, const Style &style,
                          const Theme &theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor borderColor = style.accentBorder ? theme.accent : theme.border;
    // borderOpacity scales the colour's own alpha, so 0.5 on an opaque border gives an alpha of
    // 0.5.
    borderColor.setAlphaF(float(borderColor.alphaF() * style.borderOpacity));
    const qreal radius = windowCornerRadius();
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, theme.windowBackground);
    if (radius <= 0) {
        // Square: the border is the band between the box and its inside, every pixel whole.
        const qreal width = style.borderWidth;
        QPainterPath inside;
        inside.addRect(box.adjusted(width, width, -width, -width));
        painter.fillPath(shape.subtracted(inside), borderColor);
        painter.restore();
        return;
    }
    // The stroke is centred on the box's edge, as an outline of the clip shape would be; the
    // outer half would fall outside a window without a shadow margin, so inset it by half.
    const qreal inset = style.borderWidth / 2;
    QPainterPath outline;
    // For example, a width of 1 with radius 12 strokes a rect inset 0.5 px with radius 11.5, so
    // the stroke's outer edge meets the box's edge.
    outline.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.setPen(QPen(borderColor, style.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The shadow image covers the whole widget, margins included, and the box is drawn over it in
    // contentsRect.
    if (shadowMargin(m_style) > 0)
        painter.drawImage(0, 0, shadowImage());
    paintBox(painter, QRectF(contentsRect()), m_style, Theme::current());
}

void RoundedBox::resizeEvent(QResizeEvent *event)
{
    m_shadow = QImage();
    QWidget::resizeEvent(event);
}

const QImage &RoundedBox::shadowImage()
{
    // The cache is reused only while the size matches; resizeEvent and applyShadowMargin both
    // clear it.
    if (m_shadow.size() == size())
        return m_shadow;
    m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    {
        // The painter is scoped so it ends before blurAlpha reads the scanlines.
        QPainter painter(&m_shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The solid shape at the shadow opacity is blurred outward into the 20 px margin.
        shape.addRoundedRect(QRectF(contentsRect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(m_style.shadowOpacity)));
    }
    blurAlpha(m_shadow);
    return m_shadow;
}
