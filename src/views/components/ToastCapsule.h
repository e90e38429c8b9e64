#pragma once

#include <QLabel>

// A short message ("Copied") on a capsule of the surface colour, 95 % opaque, outlined by a
// 1 px stroke of the border colour: 14 px semibold, padded 24 left and right and 10 above and
// below. The text is white on the dark surface and the primary text colour on the light one,
// where white could not be read. Follows the theme by itself; the owner places and shows it.
class ToastCapsule : public QLabel
{
    Q_OBJECT
    // How much of the toast shows, from 0 to 1: what a fade animates. The capsule paints it
    // itself; a graphics effect would render through Qt's pixmap cache, whose upkeep timer
    // then wakes the hidden app half a minute later.
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit ToastCapsule(const QString &text, QWidget *parent = nullptr);

    // The text colour of a toast in the current theme.
    static QColor textColor();

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity = 1.0;
};
