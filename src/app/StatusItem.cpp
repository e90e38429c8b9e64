#include "app/StatusItem.h"

#include "app/TrayIconEngine.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QObject *parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(QIcon(new TrayIconEngine), this))
    , m_menu(new QMenu)
{
    m_tray->setToolTip(QStringLiteral("Zelmio"));

    QAction *show = m_menu->addAction(QStringLiteral("Show Zelmio"));
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Zelmio"));
    quit->setShortcut(QKeySequence(QStringLiteral("Q")));
    connect(show, &QAction::triggered, this, &StatusItem::showRequested);
    connect(quit, &QAction::triggered, this, &StatusItem::quitRequested);
    m_menu->installEventFilter(this);
    m_tray->setContextMenu(m_menu);

    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT toggleRequested();
    });
    m_tray->show();
}

StatusItem::~StatusItem()
{
    delete m_menu;
}

// The menu belongs to no window, so no shortcut of its actions can fire through the window's
// shortcut map; while it is open it has the keyboard, and its actions' keys are matched here.
bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_menu || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (QAction *action : m_menu->actions()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
            m_menu->hide();
            action->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool StatusItem::isVisible() const
{
    return m_tray->isVisible();
}
