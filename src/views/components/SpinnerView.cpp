/*
 * Draws a spinner of fixed diameter whose phase steps on a timer that runs only between show and
 * hide. Each 80 ms tick advances the phase one twelfth and repaints, and painting hands the
 * centre, diameter, current theme colour and phase to CardPainting::drawSpinner.
 */
#include "views/components/SpinnerView.h"

#include "views/components/CardPainting.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int kFrameMs = 80;
constexpr qreal kStep = 1.0 / 12; // one spoke a frame

} // namespace

SpinnerView::SpinnerView(qreal diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(Qt::gray)
{
    setFixedSize(qRound(diameter), qRound(diameter));
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &SpinnerView::advance);
}

void SpinnerView::setColor(const ThemeColor &color)
{
    m_color = color;
    update();
}

void SpinnerView::advance()
{
    // fmod keeps the phase in [0, 1), so after twelve steps it wraps back near 0; a full turn
    // takes 12 × 80 = 960 ms.
    m_phase = std::fmod(m_phase + kStep, 1.0);
    update();
}

void SpinnerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardPainting::drawSpinner(painter, QRectF(rect()).center(), m_diameter, m_color.current(), m_phase);
}

// It turns only while on screen: a hidden spinner costs no timer.
void SpinnerView::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void SpinnerView::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
