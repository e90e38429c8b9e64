#pragma once

#include <QWidget>

// A frameless panel that can still take the keyboard focus: it hosts the settings, search,
// text editor and hotkey settings windows, which draw their own rounded box on a clear
// background. It is moved by its background, closed by Escape, kept on the screen, and gives
// the focus back to the application that had it when it goes (WindowBehavior).
class KeyablePanel : public QWidget
{
    Q_OBJECT

public:
    explicit KeyablePanel(QWidget *parent = nullptr);

    // Makes `content` the panel's only child, filling it; the panel takes its size.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    void setFloating(bool floating); // stays above normal windows

private:
    QWidget *m_content = nullptr;
};
