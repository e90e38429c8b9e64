#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Gives the keyboard focus back to the window of another application that had it before one of
// our focus-taking windows (a panel, an alert) came up, once the last of them has gone: the next
// paste from the popup, which never takes the focus, then lands there again. Nothing is handed
// back when the user has meanwhile put the focus on another application's window.
class FocusReturn final : public QObject
{
    Q_OBJECT

public:
    // Follows `window` from now on; a window already followed is left as it is.
    static void track(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusReturn() = default;
    static FocusReturn &instance();

    void windowShown(QWidget *window);
    void windowGone(QObject *window);
    bool anotherIsVisible(const QObject *window) const;

    QList<QPointer<QWidget>> m_windows;
    quint64 m_savedWindow = 0; // another application's window, or 0
};
