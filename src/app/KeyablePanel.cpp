/*
 * A frameless tool window with a transparent background, holding one content widget at a time in a
 * margin-free vertical layout and sized to that widget's size hint.
 */
#include "app/KeyablePanel.h"

#include <QVBoxLayout>

KeyablePanel::KeyablePanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void KeyablePanel::setContent(QWidget *content)
{
    // The old content is freed only once control returns to the event loop, so a caller still
    // inside it is not cut off.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        layout()->addWidget(content);
        resize(content->sizeHint());
    }
}

void KeyablePanel::setFloating(bool floating)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
}
