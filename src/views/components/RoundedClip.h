#pragma once

#include "views/components/ThemeColor.h"

#include <QWidget>

// Clips another widget (a text editor, a scroll area) to a rounded rectangle and draws an
// optional outline over its edge. It lives as a child of that widget, on top of its other
// children, and lets every mouse event through; it follows the widget's size by itself.
//
//     auto *clip = new RoundedClip(editor, 8);
//     clip->setOutline(ThemeColor(&Theme::accent, 0.5), 2);
class RoundedClip final : public QWidget
{
    Q_OBJECT

public:
    RoundedClip(QWidget *target, qreal cornerRadius);

    // An invalid colour or a zero width draws no outline.
    void setOutline(const ThemeColor &color, qreal width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QWidget *m_target;
    qreal m_cornerRadius;
    ThemeColor m_outline;
    qreal m_outlineWidth = 0;
};
