#include "views/components/ModalLoop.h"

#include "views/components/FocusReturn.h"

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QList<QPointer<QEventLoop>> &loops()
{
    static QList<QPointer<QEventLoop>> stack;
    return stack;
}

// Ends a loop when its window is closed for good by anyone (its own close mark, the window
// manager, Alt+F4): a loop left running without its window would keep clipboard polling paused
// for the rest of the session. A close the window refuses leaves the loop running.
class CloseWatcher final : public QObject
{
public:
    CloseWatcher(QWidget *window, QEventLoop *loop)
        : QObject(loop)
        , m_window(window)
        , m_loop(loop)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            // Decided once the window has handled the close.
            QTimer::singleShot(0, m_loop, [this] {
                if (!m_window || !m_window->isVisible())
                    m_loop->exit(0);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QEventLoop *m_loop;
};

} // namespace

int ModalLoop::run(QWidget *window)
{
    QEventLoop loop;
    loops().append(&loop);
    if (window) {
        QObject::connect(window, &QObject::destroyed, &loop, [&loop] { loop.exit(0); });
        new CloseWatcher(window, &loop);
        // A modal window takes the focus; when it goes, the focus goes back where it was.
        FocusReturn::track(window);
        // No other window takes input meanwhile: a click elsewhere could open a second panel,
        // whose loop this one's buttons would then end in its place.
        if (!window->isVisible())
            window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->raise();
        window->activateWindow();
    }
    const int code = loop.exec(QEventLoop::DialogExec);
    loops().removeAll(&loop);
    return code;
}

void ModalLoop::stop(int code)
{
    while (!loops().isEmpty() && !loops().constLast())
        loops().removeLast();
    if (!loops().isEmpty())
        loops().constLast()->exit(code);
}

int ModalLoop::depth()
{
    return int(loops().size());
}
