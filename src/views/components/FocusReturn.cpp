#include "views/components/FocusReturn.h"

#include "platform/WindowFocus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

bool isOwnWindow(quint64 id)
{
    const auto windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [id](const QWindow *window) { return window->handle() && window->winId() == id; });
}

} // namespace

FocusReturn &FocusReturn::instance()
{
    static FocusReturn *focusReturn = new FocusReturn; // lives for the whole process
    return *focusReturn;
}

void FocusReturn::track(QWidget *window)
{
    FocusReturn &self = instance();
    if (!window || self.m_windows.contains(window))
        return;
    self.m_windows.removeAll(nullptr);
    self.m_windows.append(window);
    window->installEventFilter(&self);
    connect(window, &QObject::destroyed, &self, &FocusReturn::windowGone);
    if (window->isVisible())
        self.windowShown(window);
}

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    // Show comes before the window is mapped, while the focus is still where the user left it.
    if (event->type() == QEvent::Show)
        windowShown(static_cast<QWidget *>(watched));
    else if (event->type() == QEvent::Hide)
        windowGone(watched);
    return false;
}

bool FocusReturn::anotherIsVisible(const QObject *window) const
{
    return std::any_of(m_windows.begin(), m_windows.end(), [window](const QPointer<QWidget> &other) {
        return other && other != window && other->isVisible();
    });
}

void FocusReturn::windowShown(QWidget *window)
{
    if (anotherIsVisible(window))
        return; // the focus was ours already: keep what the first window found
    const quint64 active = WindowFocus::shared().activeWindow();
    // A window of ours that is just going (the settings panel handing over to the hotkey
    // panel) leaves the earlier answer standing.
    if (!isOwnWindow(active))
        m_savedWindow = active;
}

void FocusReturn::windowGone(QObject *window)
{
    if (anotherIsVisible(window) || m_savedWindow == 0)
        return;
    // Decided now, while the focus is still on the closing window (or nowhere): later the
    // window manager may have moved it already, perhaps where the user clicked.
    const quint64 active = WindowFocus::shared().activeWindow();
    if (active != 0 && !isOwnWindow(active))
        return;
    const quint64 target = m_savedWindow;
    // Once the window system has taken the closing window off the screen.
    QTimer::singleShot(0, this, [target] { WindowFocus::shared().activate(target); });
}
