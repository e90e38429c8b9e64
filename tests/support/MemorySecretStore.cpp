/*
 * Keeps secrets in an in-memory map and first records each call's verb and key in m_calls, so
 * refused calls are listed too. A failure status set by the test answers every call with that
 * status and leaves the map untouched. In asynchronous mode each answer comes after a zero-length
 * sleep, on a later event-loop turn, and held reads keep polling until the hold is lifted.
 */
#include "support/MemorySecretStore.h"

#include <QCoroTimer>

namespace TestSupport {

QCoro::Task<void> MemorySecretStore::answerTurn() const
{
    // A zero-millisecond sleep still suspends the coroutine, so the caller's co_await does not
    // complete before control returns to the event loop.
    if (m_asynchronous)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<SecretStore::Result> MemorySecretStore::read(QString key)
{
    m_calls << QStringLiteral("read ") + key;
    co_await answerTurn();
    // Polls every 5 ms after the asynchronous turn; clearing m_readsHeld lets a waiting read
    // finish on its next poll.
    while (m_readsHeld)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (m_failure != Status::Ok)
        co_return Result{m_failure, {}, QStringLiteral("refused by the test")};
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        co_return Result{Status::NotFound, {}, {}};
    co_return Result{Status::Ok, *it, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::write(QString key, QString value)
{
    m_calls << QStringLiteral("write ") + key;
    co_await answerTurn();
    if (m_failure != Status::Ok)
        co_return Result{m_failure, {}, QStringLiteral("refused by the test")};
    m_items.insert(key, value);
    co_return Result{Status::Ok, {}, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::remove(QString key)
{
    m_calls << QStringLiteral("remove ") + key;
    co_await answerTurn();
    if (m_failure != Status::Ok)
        co_return Result{m_failure, {}, QStringLiteral("refused by the test")};
    // QHash::remove returns how many entries it removed, so an absent key gives NotFound instead
    // of Ok.
    co_return Result{m_items.remove(key) ? Status::Ok : Status::NotFound, {}, {}};
}

// Restores every test switch to its default, synchronous, succeeding and unheld, along with the
// stored items and the call log.
void MemorySecretStore::reset()
{
    m_items.clear();
    m_failure = Status::Ok;
    m_asynchronous = false;
    m_readsHeld = false;
    m_calls.clear();
}

std::optional<QString> MemorySecretStore::value(const QString &key) const
{
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace TestSupport
