#pragma once

#include "views/components/TextButton.h"

// One filter entry of the popup's sidebar: its title centred across the full width, 13 px, bold
// in the primary text colour while selected, regular in the secondary text colour otherwise.
// No background and no hover state. Follows the theme by itself.
class NavButton final : public TextButton
{
    Q_OBJECT

public:
    explicit NavButton(const QString &title, QWidget *parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

private:
    void applyLook();

    bool m_isSelected = false;
};
