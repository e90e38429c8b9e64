/*
 * A button that paints nothing itself: labels adopted into a layout on it form its face, and its
 * size hints come from that layout. An optional RoundedPanel, created on the first setPanel call,
 * is kept lowered beneath the children and resized with the button.
 */
#include "views/components/PlainButton.h"

#include "views/components/PlainLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

PlainButton::PlainButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

PlainButton *PlainButton::closeMark(int pixelSize, int side, QWidget *parent)
{
    auto *button = new PlainButton(parent);
    button->setFixedSize(side, side);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button->adopt(plainLabel(QStringLiteral("✕"), Theme::font(pixelSize), &Theme::secondaryText)), 0,
                   Qt::AlignCenter);
    return button;
}

void PlainButton::setPanel(qreal cornerRadius, const ThemeColor &fill, const ThemeColor &border)
{
    if (!m_panel) {
        // Adopting the panel makes clicks on it press the button, and lowering it keeps the labels
        // drawn on top. Later calls only recolour it.
        m_panel = adopt(new RoundedPanel(cornerRadius, this));
        m_panel->lower();
        m_panel->setGeometry(rect());
        m_panel->show();
    }
    m_panel->setColors(fill, border);
}

QSize PlainButton::sizeHint() const
{
    // A layout set on the button sizes it from the labels of its face.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize PlainButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void PlainButton::paintEvent(QPaintEvent *)
{
    // The face is the children (and the optional panel); nothing to draw here.
}

void PlainButton::resizeEvent(QResizeEvent *event)
{
    if (m_panel)
        m_panel->setGeometry(rect());
    QAbstractButton::resizeEvent(event);
}
