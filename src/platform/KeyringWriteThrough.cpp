/*
 * Keeps one keyring item in step with the latest value: write() records the value and starts
 * writeThrough() only when no loop is running. The loop writes a snapshot and repeats while a
 * newer value arrived meanwhile.
 */
#include "platform/KeyringWriteThrough.h"

#include <QCoroSignal>
#include <QPointer>

#include <exception>

KeyringWriteThrough::KeyringWriteThrough(SecretStore &keyring, QString key, Category category, Written written,
                                         QObject *parent)
    : QObject(parent)
    , m_keyring(keyring)
    , m_key(std::move(key))
    , m_category(category)
    , m_written(std::move(written))
{
}

void KeyringWriteThrough::write(std::optional<QString> value)
{
    m_value = std::move(value);
    m_dirty = true;
    if (m_writing)
        return; // the running loop picks up the newest value
    m_writing = true;
    writeThrough();
}

// Fire and forget; reports through `m_written` while this object lives.
QCoro::Task<void> KeyringWriteThrough::writeThrough()
{
    const QPointer<KeyringWriteThrough> self(this);
    SecretStore &keyring = m_keyring;
    const QString key = m_key;
    try {
        while (self && m_dirty) {
            m_dirty = false;
            // Snapshot: a write() during the await sets m_dirty again, so the loop makes one more
            // call for the newer value.
            const std::optional<QString> wanted = m_value;
            const SecretStore::Result result = wanted ? co_await keyring.write(key, *wanted) : co_await keyring.remove(key);
            if (!self)
                co_return;
            m_written(wanted, result, m_dirty);
        }
    } catch (const std::exception &error) {
        if (self)
            qCWarning(m_category).noquote() << QStringLiteral("Keyring write failed: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Cleared only once no change is pending, and also after an exception, so the next write()
    // starts a new loop.
    m_writing = false;
    Q_EMIT writesSettled();
}

QCoro::Task<void> KeyringWriteThrough::waitForWrites()
{
    // Resolves at once when no loop is running.
    if (m_writing)
        co_await qCoro(this, &KeyringWriteThrough::writesSettled);
}
