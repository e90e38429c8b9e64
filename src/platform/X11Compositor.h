#pragma once

#include "platform/Compositor.h"

#include <memory>

class QSocketNotifier;
class X11Connection;

// The compositing manager of the default screen, by the owner of the "_NET_WM_CM_S<screen>"
// selection, followed through XFixes selection events on a connection of our own.
class X11Compositor final : public Compositor
{
    Q_OBJECT

public:
    // nullptr when the display cannot be opened.
    static X11Compositor *create();
    ~X11Compositor() override;

    bool isRunning() const override { return m_running; }

private:
    explicit X11Compositor(std::unique_ptr<X11Connection> connection);
    bool readOwner() const;
    void readEvents();

    std::unique_ptr<X11Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    unsigned long m_selection = 0;
    int m_xfixesEventBase = -1;
    bool m_running = false;
};
