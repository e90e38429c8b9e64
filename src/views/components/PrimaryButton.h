#pragma once

#include <QPushButton>

// The primary action button: 14 px semibold label in the window-background colour, padded 16
// left/right and 8 top/bottom, on a rounded rectangle (radius 6) filled with the accent colour,
// the pressed accent while held down. The fill covers the whole widget, so a caller that wants
// a full-width button gives it an expanding size policy; otherwise it keeps its natural size.
// No focus ring, frame, shadow or disabled look of its own. Follows the theme by itself.
// A destructive action ("Delete") wears the same shape in the danger colour instead, so it never
// looks like the accent-coloured action a user presses without reading.
class PrimaryButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Tint { Accent, Danger };

    explicit PrimaryButton(const QString &text, QWidget *parent = nullptr, Tint tint = Tint::Accent);

    Tint tint() const { return m_tint; }
    // The fill in the current theme, pressed or not.
    QColor fillColor(bool pressed) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint m_tint;
};
