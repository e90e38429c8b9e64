#pragma once

#include "models/Category.h"

#include <QWidget>

class TextButton;

// One category of the popup's sidebar: its name (13 px, bold in the primary text colour while
// selected, regular in the secondary text colour otherwise, one line, leading) and the delete
// mark "×" in the danger colour, drawn only while the pointer is over the row. The mark is
// still clickable when not drawn. Follows the theme by itself.
class CategoryRow final : public QWidget
{
    Q_OBJECT

public:
    explicit CategoryRow(const Category &category, QWidget *parent = nullptr);

    const Category &category() const { return m_category; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_isHovering; }

    TextButton *selectButton() const { return m_select; }
    TextButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void selectClicked();
    void deleteClicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyLook();
    void setHovering(bool hovering);

    Category m_category;
    TextButton *m_select;
    TextButton *m_delete;
    bool m_isSelected = false;
    bool m_isHovering = false;
};
