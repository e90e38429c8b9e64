#pragma once

#include "views/components/ThemeColor.h"

#include <QWidget>

// A rounded rectangle behind other widgets: message rows, input fields, framed buttons. The
// colours are theme roles, read when it draws; children are laid out on top of it.
class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RoundedPanel(qreal cornerRadius, QWidget *parent = nullptr);

    // An invalid colour draws no fill or no border.
    void setColors(const ThemeColor &fill, const ThemeColor &border);
    QColor fill() const { return m_fill.current(); }
    QColor border() const { return m_border.current(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    ThemeColor m_fill;
    ThemeColor m_border;
};
