#pragma once

#include <QImage>
#include <QWidget>

class QPainter;
struct Theme;

// The box every secondary window draws on its otherwise clear window: filled with the window
// background colour, corner radius 12, outlined with a thin border and, for all windows but
// the sign-in window, casting a black shadow of radius 20 with no offset.
//
// Use it as the window's only child (or the window itself) and lay the content out on it:
//
//     RoundedBox::prepareWindow(window);                       // translucent background
//     auto *box = new RoundedBox({.shadowOpacity = 0.4}, window);
//     auto *layout = new QVBoxLayout(box);                     // inside the box's margins
//     window->resize(RoundedBox::outerSize({500, 650}, box->style()));
//
// With a shadow the widget keeps a 20 px margin on every side for it (its contentsMargins);
// the box itself is contentsRect(). The box does not clip its children: keep them inside the
// content padding, away from the round corners. Follows the theme by itself.
//
// Clear pixels only show the desktop behind them while a compositing manager runs; without one
// they are black. Then the box keeps no shadow margin and has square corners, and it follows
// the compositing manager as it comes and goes (with setHolder(), so does the window's size).
class RoundedBox final : public QWidget
{
    Q_OBJECT

public:
    struct Style
    {
        bool accentBorder = false; // the border in the accent colour instead of the border colour
        qreal borderOpacity = 1.0;
        qreal borderWidth = 1.0;
        qreal shadowOpacity = 0.0; // 0: no shadow (the sign-in window)
    };

    static constexpr qreal kCornerRadius = 12;
    static constexpr int kShadowRadius = 20;

    explicit RoundedBox(const Style &style, QWidget *parent = nullptr);

    const Style &style() const { return m_style; }

    // Space kept around the box for its shadow: kShadowRadius with a shadow while a compositing
    // manager runs, else 0.
    static int shadowMargin(const Style &style);
    // The corner radius of a window's own box: `radius` while a compositing manager runs, else 0.
    static qreal windowCornerRadius(qreal radius = kCornerRadius);
    // The window size that holds a box of `boxSize` and its shadow.
    static QSize outerSize(const QSize &boxSize, const Style &style);
    // Gives a top-level window the clear background the box is drawn on.
    static void prepareWindow(QWidget *window);
    // Fixes the size of `holder` (the widget the box fills, usually its parent) to hold a box
    // of `boxSize` and its shadow, and again whenever the shadow margin changes. A `boxSize`
    // height of 0 fixes only the width. (Its window keeps it within the screen, ScreenFit.)
    void setHolder(QWidget *holder, const QSize &boxSize);
    // Draws the box (without the shadow) on `box`, for views that paint themselves.
    static void paintBox(QPainter &painter, const QRectF &box, const Style &style,
                         const Theme &theme);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QImage &shadowImage();
    void applyShadowMargin();

    Style m_style;
    QWidget *m_holder = nullptr;
    QSize m_boxSize;
    QImage m_shadow; // rendered for the current size, dropped on resize
};
