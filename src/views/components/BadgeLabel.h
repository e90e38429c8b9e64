#pragma once

#include "views/components/ThemeColor.h"

#include <QLabel>

// A label on a rounded background, with an optional outline: the viewer's size line, the
// search card's "thumbnail" mark. The colours are read when it draws.
class BadgeLabel final : public QLabel
{
    Q_OBJECT

public:
    // A negative `cornerRadius` draws a capsule.
    BadgeLabel(const QString &text, qreal cornerRadius, QWidget *parent = nullptr);

    void setColors(const ThemeColor &fill, const ThemeColor &outline);
    QColor fill() const { return m_fill.current(); }
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    ThemeColor m_fill;
    ThemeColor m_outline;
};
