#include "viewmodels/BackgroundTask.h"

#include "core/Log.h"
#include "viewmodels/ErrorText.h"

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcMainVM).noquote() << what + QStringLiteral(" failed: ") + ErrorText::describe(std::current_exception());
    }
}

} // namespace

namespace BackgroundTask {

void start(QCoro::Task<void> task, const QString &what)
{
    // Dropping the handle of the guard leaves its coroutine running until it finishes.
    auto detached = guarded(std::move(task), what);
    Q_UNUSED(detached);
}

} // namespace BackgroundTask
