#pragma once

#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

// The one-line description of a caught failure, for log lines and the "Network Error" alert.
namespace ErrorText {

QString describe(const std::exception_ptr &error);

// Awaits `task` for its outcome alone: nothing when it succeeded, else the description of what
// it threw. The caller can then act on a failure after the wait, where a catch block could not.
template<typename T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return describe(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace ErrorText
