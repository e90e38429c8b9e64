#include "views/UpdateWindow.h"

#include "services/UpdateService.h"
#include "views/UpdatePromptView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

UpdateWindow::UpdateWindow(const VersionCheckResponse &response, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_closable(!UpdatePromptView::forbidsClosing(response))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // "Later" and "✕" close this window: the one the user has just clicked in.
    m_prompt = new UpdatePromptView(
        response, [] {}, [this] { close(); }, this);
    layout->addWidget(m_prompt);
    setFixedSize(m_prompt->size());
}

UpdateWindow *UpdateWindow::present(const VersionCheckResponse &response)
{
    auto *window = new UpdateWindow(response);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void UpdateWindow::install()
{
    UpdateService::shared().setWindowPresenter([](const VersionCheckResponse &response) { present(response); });
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    if (m_closable)
        event->accept();
    else
        event->ignore();
}

void UpdateWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        event->accept();
    else
        QWidget::mousePressEvent(event);
}
