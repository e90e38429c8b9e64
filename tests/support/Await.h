#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to completion on a local event loop and returns its value, rethrowing what
// it threw. (QCoro::waitFor never returns when the task throws, so tests use this instead.)
namespace TestSupport {

namespace detail {

struct AwaitState
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, AwaitState &state, std::optional<T> &value)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        state.error = std::current_exception();
    }
    state.done = true;
    state.loop.quit();
}

inline QCoro::Task<void> runVoid(QCoro::Task<void> task, AwaitState &state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state.error = std::current_exception();
    }
    state.done = true;
    state.loop.quit();
}

inline void spin(AwaitState &state, int timeoutMs)
{
    if (!state.done) {
        QTimer::singleShot(timeoutMs, &state.loop, [&state] { state.loop.quit(); });
        state.loop.exec();
    }
    if (!state.done)
        throw std::runtime_error("await: the task did not finish in time");
    if (state.error)
        std::rethrow_exception(state.error);
}

} // namespace detail

template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 20000)
{
    detail::AwaitState state;
    std::optional<T> value;
    auto runner = detail::runInto(std::move(task), state, value);
    detail::spin(state, timeoutMs);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 20000)
{
    detail::AwaitState state;
    auto runner = detail::runVoid(std::move(task), state);
    detail::spin(state, timeoutMs);
}

} // namespace TestSupport
