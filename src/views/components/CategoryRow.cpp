/*
 * Builds one sidebar row from two TextButtons laid out side by side and re-emits their clicks as
 * the row's own selectClicked and deleteClicked signals. The selection state sets the name's font
 * weight and colour through applyLook, which runs once from the constructor and again only when
 * setSelected changes the state. Pointer entry and exit show or hide the delete mark through
 * setHovering.
 */
#include "views/components/CategoryRow.h"

#include "views/components/TextButton.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>

CategoryRow::CategoryRow(const Category &category, QWidget *parent)
    : QWidget(parent)
    , m_category(category)
    , m_select(new TextButton(category.name, this))
    , m_delete(new TextButton(QStringLiteral("×"), this))
{
    m_select->setObjectName(QStringLiteral("categorySelect"));
    m_delete->setObjectName(QStringLiteral("categoryDelete"));
    m_select->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_delete->setFont(Theme::font(18));
    // Starts invisible because no enter event has arrived yet; setHovering raises it to full
    // opacity.
    m_delete->setOpacity(0);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    // Stretch factor 1 gives the name all spare width, which pushes the delete mark to the
    // trailing edge.
    row->addWidget(m_select, 1);
    row->addWidget(m_delete);

    connect(m_select, &TextButton::clicked, this, &CategoryRow::selectClicked);
    connect(m_delete, &TextButton::clicked, this, &CategoryRow::deleteClicked);
    applyLook();
}

void CategoryRow::setSelected(bool selected)
{
    // Repeated calls with the same state skip the font and colour work.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    applyLook();
}

void CategoryRow::applyLook()
{
    m_select->setFont(Theme::font(13, m_isSelected ? QFont::Bold : QFont::Normal));
    m_select->setTextColor(m_isSelected ? &Theme::primaryText : &Theme::secondaryText);
    m_select->updateGeometry();
    m_delete->setTextColor(&Theme::danger);
}

void CategoryRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void CategoryRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void CategoryRow::setHovering(bool hovering)
{
    m_isHovering = hovering;
    m_delete->setOpacity(hovering ? 1.0 : 0.0);
}
