#include "views/UpdateWindow.h"

#include "services/AppServices.h"
#include "services/UpdateService.h"
#include "views/UpdatePromptView.h"
#include "views/components/ScreenFit.h"
#include "views/components/WindowBehavior.h"

#include <QCloseEvent>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(const VersionCheckResponse &response, AppServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_closable(!UpdatePromptView::forbidsClosing(response))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the prompt's size, also when it changes
    // "Later" and "✕" close this window: the one the user has just clicked in.
    m_prompt = new UpdatePromptView(
        response, [] {}, [this] { close(); }, services.update(), services.urlOpener(), this);
    layout->addWidget(m_prompt);
    // Escape closes it like "Later" does, unless the update is mandatory (closeEvent).
    WindowBehavior::install(this);
}

UpdateWindow *UpdateWindow::present(const VersionCheckResponse &response, AppServices &services)
{
    auto *window = new UpdateWindow(response, services);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    ScreenFit::centre(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void UpdateWindow::install(AppServices &services)
{
    services.update().setWindowPresenter(
        [&services](const VersionCheckResponse &response) { present(response, services); });
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    if (m_closable)
        event->accept();
    else
        event->ignore();
}
