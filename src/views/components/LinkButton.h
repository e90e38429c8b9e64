#pragma once

#include <QPushButton>

// A text link: 12 px regular label in the accent colour, the pressed accent while held down.
// No padding, background, underline or focus ring. Follows the theme by itself.
class LinkButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
