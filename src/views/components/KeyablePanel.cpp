#include "views/components/KeyablePanel.h"

#include "views/components/WindowBehavior.h"

#include <QVBoxLayout>

KeyablePanel::KeyablePanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel is exactly its content's size, also when that changes (a shadow margin that
    // comes or goes with the compositing manager).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    WindowBehavior::install(this);
}

void KeyablePanel::setContent(QWidget *content)
{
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
