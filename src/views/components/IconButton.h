#pragma once

#include <QPushButton>

// An icon button: one character (emoji or symbol) drawn as text, centred in a fixed square
// frame, in the secondary text colour - the accent colour while held down, over a rounded
// square (radius 4) in the hover surface colour. No hover effect, no padding beyond the frame.
// The caller sets the tooltip. Follows the theme by itself.
//
//     auto *close = new IconButton(QStringLiteral("✕"), 15, 32, header); // 15 px in 32 x 32
//     close->setToolTip(QStringLiteral("Close (Esc)"));
class IconButton final : public QPushButton
{
    Q_OBJECT

public:
    IconButton(const QString &symbol, int fontPixelSize, int frameSize, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
