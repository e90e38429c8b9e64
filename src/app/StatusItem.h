#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

// The tray icon: a left click toggles the popup, a right click offers "Show Zelmio" and
// "Quit Zelmio" (Q while the menu is open).
class StatusItem final : public QObject
{
    Q_OBJECT

public:
    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    bool isVisible() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void toggleRequested();
    void showRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
};
