#pragma once

#include "core/Log.h"

#include <QString>

#include <QCoroTask>

// Fire-and-forget coroutines: the task runs on after the caller drops it, and whatever it throws
// is caught and logged with `what` under `category`, never lost.
namespace BackgroundTask {

using Category = const QLoggingCategory &(*)();

void start(QCoro::Task<void> task, const QString &what, Category category = lcMainVM);

} // namespace BackgroundTask
