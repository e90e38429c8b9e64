#include "viewmodels/BackgroundTask.h"

#include "viewmodels/ErrorText.h"

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString what, BackgroundTask::Category category)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(category).noquote() << what + QStringLiteral(" failed: ") + ErrorText::describe(std::current_exception());
    }
}

} // namespace

namespace BackgroundTask {

void start(QCoro::Task<void> task, const QString &what, Category category)
{
    // Dropping the handle of the guard leaves its coroutine running until it finishes.
    auto detached = guarded(std::move(task), what, category);
    Q_UNUSED(detached);
}

} // namespace BackgroundTask
