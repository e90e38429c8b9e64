#pragma once

#include "models/DecodingError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict typed access to one JSON object. Required fields throw DecodingError when missing,
// null or of another type; optional fields give nullopt when missing or null and throw when
// present with another type. Nothing here falls back to Qt's silent toString()/toBool() defaults.
class JsonReader final
{
public:
    explicit JsonReader(const QJsonObject &object) : m_object(object) {}

    // The value as an object, or a type mismatch for `what`.
    static QJsonObject asObject(const QJsonValue &value, const QString &what = QStringLiteral("value"));
    static QJsonArray asArray(const QJsonValue &value, const QString &what = QStringLiteral("value"));
    // Parses whole-document JSON; any syntax error is DataCorrupted.
    static QJsonValue parse(const QByteArray &bytes);

    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    bool requiredBool(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    qint64 requiredInt(const QString &key) const;
    std::optional<qint64> optionalInt(const QString &key) const;
    QJsonArray requiredArray(const QString &key) const;

    // An id that may come as an integer (taken as its decimal text) or as text.
    QString requiredIdText(const QString &key) const;

    // Value access without type rules, for the tolerant fields.
    QJsonValue value(const QString &key) const { return m_object.value(key); }
    bool contains(const QString &key) const { return m_object.contains(key); }

    // Type checks shared by the readers: an integer is a JSON number without a fraction.
    static std::optional<qint64> integerOf(const QJsonValue &value);

private:
    QJsonValue presentValue(const QString &key) const; // throws when missing or null

    QJsonObject m_object;
};
