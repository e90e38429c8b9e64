#pragma once

#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

// The words for a caught failure: one line for the log, one sentence for the user.
namespace ErrorText {

// For log lines: the error's own description, with its type and case ("APIError.unknown(500)")
// or the transport's words, so a report shows exactly what failed.
QString describe(const std::exception_ptr &error);

// For the user ("Network Error" alert, sign-in and update messages): one sentence per kind of
// failure, never a type or case name. An unauthorized reply reads "The session has expired.
// Sign in again."
QString forUser(const std::exception_ptr &error);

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
