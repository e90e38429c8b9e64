#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QStringList>

namespace TestSupport {

// A keyring in memory for unit tests. It answers at once, can play a session without a
// Secret Service or a keyring that refuses, and records the calls it got.
class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

    // Every later call answers with this status (Ok = behave normally).
    void setFailure(Status status) { m_failure = status; }
    // Answer on a later turn of the event loop, as the real keyring does over D-Bus.
    void setAsynchronous(bool asynchronous) { m_asynchronous = asynchronous; }
    // While held, reads wait (as the keyring does while it asks the user to unlock it).
    void setReadsHeld(bool held) { m_readsHeld = held; }

    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value) { m_items.insert(key, value); }
    bool isEmpty() const { return m_items.isEmpty(); }

    // "read <key>", "write <key>", "remove <key>", in order (never the values).
    QStringList calls() const { return m_calls; }

    // Empty, answering at once and normally, with no call recorded: as a new one is.
    void reset();

private:
    QHash<QString, QString> m_items;
    QCoro::Task<void> answerTurn() const;

    Status m_failure = Status::Ok;
    bool m_asynchronous = false;
    bool m_readsHeld = false;
    QStringList m_calls;
};

} // namespace TestSupport
