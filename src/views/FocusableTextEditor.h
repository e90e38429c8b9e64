#pragma once

#include <QPlainTextEdit>

// The editor of the text editor window: a plain-text view (pasted styled text arrives as plain
// text) at 14 px, 8 px inset, a vertical scroller always shown and no horizontal one, lines
// wrapped. Its colours are taken from the theme once, when it is built. It can be asked to take
// the keyboard focus; the request is carried out on the next turn of the event loop.
class FocusableTextEditor final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit FocusableTextEditor(QWidget *parent = nullptr);

    bool shouldFocus() const { return m_shouldFocus; }
    void requestFocus();

private:
    void takeFocus();

    bool m_shouldFocus = false;
};
