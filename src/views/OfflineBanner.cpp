/*
 * Builds the offline strip as a rounded panel in the fixed dark background, inset by the outer
 * margins. Inside it is a centred row holding the warning mark, the message and a retry button,
 * all in the fixed orange. A click on the retry button is re-emitted as the banner's own
 * retryClicked signal, so owners can connect to the banner instead of reaching into it.
 */
#include "views/OfflineBanner.h"

#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel *orangeLabel(const QString &text, int pixelSize, QWidget *parent)
{
    return plainLabel(text, Theme::font(pixelSize), OfflineBanner::kOrange, parent);
}

} // namespace

OfflineBanner::OfflineBanner(QWidget *parent)
    : QWidget(parent)
    , m_retry(new PlainButton(this))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 6);
    auto *strip = new RoundedPanel(4, this);
    strip->setColors(kBackground, QColor());
    outer->addWidget(strip);

    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    // The stretches here and after the retry button centre the three items within the strip.
    row->addStretch(1);
    row->addWidget(orangeLabel(QStringLiteral("⚠"), 12, strip), 0, Qt::AlignVCenter);
    row->addWidget(orangeLabel(QStringLiteral("Offline - Showing cached data"), 11, strip), 0, Qt::AlignVCenter);

    // The button was created with the banner as its parent, and is moved here into the strip so
    // that it lays out and paints inside the rounded panel.
    m_retry->setParent(strip);
    m_retry->setPanel(3, QColor(), kOrange);
    auto *retryRow = new QHBoxLayout(m_retry);
    retryRow->setContentsMargins(8, 2, 8, 2);
    retryRow->addWidget(m_retry->adopt(orangeLabel(QStringLiteral("↻ Retry"), 10, m_retry)));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    row->addStretch(1);

    connect(m_retry, &PlainButton::clicked, this, &OfflineBanner::retryClicked);
}
