#pragma once

#include "models/ServiceReplies.h"

#include <QWidget>

class AppServices;
class UpdatePromptView;

// The floating window of the update prompt: frameless with a clear background (the prompt
// draws its own box), moved by dragging its background, closed by Escape, centred on the screen. A mandatory
// update's window cannot be closed, unless its reply has no download address.
class UpdateWindow final : public QWidget
{
    Q_OBJECT

public:
    UpdateWindow(const VersionCheckResponse &response, AppServices &services, QWidget *parent = nullptr);

    UpdatePromptView *prompt() const { return m_prompt; }

    // Opens a new window for `response`, key and in front; it deletes itself when closed.
    static UpdateWindow *present(const VersionCheckResponse &response, AppServices &services);
    // Makes the update service open its windows through present().
    static void install(AppServices &services);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    UpdatePromptView *m_prompt = nullptr;
    bool m_closable = true;
};
