#pragma once

#include "views/components/ThemeColor.h"

#include <QAbstractButton>
#include <QMargins>

// A borderless button that is only its text: one line in the given font and colour, aligned
// inside its padding, elided when it does not fit. The sidebar's filters, category names and
// delete marks, and the small symbol buttons, are made of it. The colour is a theme role, read
// when it draws. `opacity` 0 keeps the button clickable but draws nothing.
class TextButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TextButton(const QString &text, QWidget *parent = nullptr);

    void setTextColor(const ThemeColor &color);
    QColor textColor() const { return m_color.current(); }
    void setAlignment(Qt::Alignment alignment);
    void setPadding(const QMargins &padding);
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_color;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QMargins m_padding;
    qreal m_opacity = 1.0;
};
