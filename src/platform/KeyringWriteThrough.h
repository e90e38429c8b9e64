#pragma once

#include "platform/SecretStore.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// Keeps one keyring item at the newest value it was given: each change is written through, one
// keyring call at a time and always for the latest value, so that calls answered out of order
// can never leave an older value behind.
class KeyringWriteThrough final : public QObject
{
    Q_OBJECT

public:
    // After each keyring call: the value it wrote (nullopt: the item was removed), the keyring's
    // answer, and whether a newer value is already waiting to be written.
    using Written = std::function<void(const std::optional<QString> &value, const SecretStore::Result &result,
                                       bool newerWaiting)>;
    using Category = const QLoggingCategory &(*)();

    // `keyring` must outlive this object; a call that throws is logged under `category`.
    KeyringWriteThrough(SecretStore &keyring, QString key, Category category, Written written,
                        QObject *parent = nullptr);

    // The value to keep from now on; nullopt removes the item.
    void write(std::optional<QString> value);
    // Resolves once every change so far has reached the keyring (or failed to).
    QCoro::Task<void> waitForWrites();

Q_SIGNALS:
    void writesSettled();

private:
    QCoro::Task<void> writeThrough();

    SecretStore &m_keyring;
    QString m_key;
    Category m_category;
    Written m_written;
    std::optional<QString> m_value;
    bool m_dirty = false;   // the keyring may not hold m_value yet
    bool m_writing = false; // writeThrough() is running
};
