#pragma once

#include <QAbstractButton>

// An on/off switch without a label: a rounded track, filled with the success colour when on and
// the border colour when off, with a white knob at the side of the current position. Clicking
// anywhere on it flips it (toggled fires). Follows the theme by itself.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
