#include "app/StatusItem.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// The tray shows a clipboard drawn from its emoji; a themed icon is used when the desktop has one.
QIcon trayIconImage()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-paste"));
    if (!themed.isNull())
        return themed;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font;
        font.setPixelSize(int(size * 0.8));
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("📋"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusItem::StatusItem(QObject *parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(trayIconImage(), this))
    , m_menu(new QMenu)
{
    m_tray->setToolTip(QStringLiteral("Zelmio"));

    QAction *show = m_menu->addAction(QStringLiteral("Show Zelmio"));
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Zelmio"));
    quit->setShortcut(QKeySequence(QStringLiteral("Q")));
    connect(show, &QAction::triggered, this, &StatusItem::showRequested);
    connect(quit, &QAction::triggered, this, &StatusItem::quitRequested);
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

bool StatusItem::isVisible() const
{
    return m_tray->isVisible();
}
