/*
 * Runs nested event loops kept on one shared stack, so stop() ends the innermost loop still alive;
 * a window given to run() ends its loop with code 0 when destroyed.
 */
#include "app/ModalLoop.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QEventLoop>> &loops()
{
    static QList<QPointer<QEventLoop>> stack;
    return stack;
}

} // namespace

int ModalLoop::run(QWidget *window)
{
    QEventLoop loop;
    loops().append(&loop);
    if (window) {
        QObject::connect(window, &QObject::destroyed, &loop, [&loop] { loop.exit(0); });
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
    // Entries whose loop is already gone read as null through QPointer and are popped first.
    while (!loops().isEmpty() && !loops().constLast())
        loops().removeLast();
    if (!loops().isEmpty())
        loops().constLast()->exit(code);
}

int ModalLoop::depth()
{
    return int(loops().size());
}
