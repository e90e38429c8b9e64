#pragma once

#include <QAbstractButton>

class RoundedPanel;
class ThemeColor;

// A button whose face is made of ordinary child widgets (labels in a layout), like a tab, a
// "← Back" row or a framed sign-in button: it draws nothing itself, and its children let every
// mouse event through to it. Lay the children out in a layout set on the button itself:
//
//     auto *button = new PlainButton(parent);
//     auto *row = new QHBoxLayout(button);
//     row->addWidget(button->adopt(new QLabel(u"←"_s)));
//
// Optionally it shows a rounded panel behind its children (setPanel) for framed buttons.
class PlainButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PlainButton(QWidget *parent = nullptr);

    // The plain close mark of the panels: "✕" of `pixelSize` px in the secondary text colour,
    // centred in a square of `side` px, with no background of its own.
    static PlainButton *closeMark(int pixelSize, int side, QWidget *parent);

    // Makes `child` part of the face: clicks on it press the button. Returns it.
    template<typename W>
    W *adopt(W *child)
    {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        return child;
    }

    // A rounded panel (radius, fill, border) behind the face; created on first use.
    void setPanel(qreal cornerRadius, const ThemeColor &fill, const ThemeColor &border);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    RoundedPanel *m_panel = nullptr;
};
