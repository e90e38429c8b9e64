#pragma once

#include <QString>

#include <QCoroTask>

// Fire-and-forget coroutines: the task runs on after the caller drops it, and whatever it throws
// is caught and logged with `what`, never lost.
namespace BackgroundTask {

void start(QCoro::Task<void> task, const QString &what);

} // namespace BackgroundTask
