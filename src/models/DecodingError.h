#pragma once

#include <QString>

#include <stdexcept>

// Thrown when a record cannot be read from JSON. The message names the key (or "value") and
// what was wrong with it, so a caller's log line says which field broke the record.
class DecodingError : public std::runtime_error
{
public:
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };

    DecodingError(Kind kind, const QString &key, const QString &detail);

    Kind kind() const noexcept { return m_kind; }
    const QString &key() const noexcept { return m_key; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    QString m_key;
};
