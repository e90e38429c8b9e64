/*
 * Sets up a plain-text editor's look from the theme and lets callers ask it to take the keyboard
 * focus; this is done one event-loop turn later, and only if its window is visible by then.
 */
#include "views/FocusableTextEditor.h"

#include "views/components/Theme.h"

#include <QPalette>
#include <QScrollBar>
#include <QTimer>

FocusableTextEditor::FocusableTextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(Theme::font(14));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab inserts a tab character instead of moving the focus.
    setTabChangesFocus(false);
    document()->setDocumentMargin(8);

    // The caret is drawn in the text colour.
    Theme::setColors(this, {
                               {QPalette::Base, &Theme::surface},
                               {QPalette::Window, &Theme::surface},
                               {QPalette::Text, &Theme::primaryText},
                           });
    setBackgroundVisible(false);
    Theme::styleScrollBar(verticalScrollBar(), &Theme::surface);
}

void FocusableTextEditor::requestFocus()
{
    m_shouldFocus = true;
    QTimer::singleShot(0, this, &FocusableTextEditor::takeFocus);
}

void FocusableTextEditor::takeFocus()
{
    if (!m_shouldFocus)
        return;
    // The flag is cleared before the visibility check. Several requests posted before one runs
    // therefore focus only once, and a request made while the window is hidden is dropped rather
    // than kept.
    m_shouldFocus = false;
    if (!window()->isVisible())
        return;
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}
