#pragma once

#include <QColor>
#include <QWidget>

// A rounded rectangle behind other widgets: message rows, input fields, framed buttons. The
// owner sets the colours (again when the theme changes); children are laid out on top of it.
class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RoundedPanel(qreal cornerRadius, QWidget *parent = nullptr);

    // An invalid colour draws no fill or no border.
    void setColors(const QColor &fill, const QColor &border);
    QColor fill() const { return m_fill; }
    QColor border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    QColor m_fill;
    QColor m_border;
};
