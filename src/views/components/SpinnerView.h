#pragma once

#include "views/components/ThemeColor.h"

#include <QTimer>
#include <QWidget>

// An indeterminate progress spinner: twelve spokes whose brightness turns while it is shown.
class SpinnerView final : public QWidget
{
    Q_OBJECT

public:
    explicit SpinnerView(qreal diameter, QWidget *parent = nullptr);

    void setColor(const ThemeColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void advance();

    qreal m_diameter;
    ThemeColor m_color;
    qreal m_phase = 0;
    QTimer m_timer;
};
