/*
 * Reads JSON strictly. parse turns whole-document bytes into an object or array value, asObject
 * and asArray check a value's shape, and a JsonReader over one object hands out typed fields by
 * key. Every failure is a DecodingError thrown at once, so a caller reads fields in sequence and
 * the first bad key ends the decode. Required readers go through presentValue, which tells a
 * missing key from a null one; optional readers treat both as nullopt. Integer and id readers
 * share integerOf.
 */
#include "models/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

using Kind = DecodingError::Kind;

// Names a value's JSON type for the mismatch message. Undefined, which is what looking up an
// absent key gives, reads as "nothing".
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// Marked noreturn so callers can go on past it without a return. For example asObject(5,
// "UserInfo") throws TypeMismatch for key "UserInfo" with the text "expected an object, found a
// number".
[[noreturn]] void mismatch(const QString &key, const char *expected, const QJsonValue &found)
{
    throw DecodingError(Kind::TypeMismatch, key,
                        QLatin1String("expected ") + QLatin1String(expected) + QLatin1String(", found ")
                            + typeName(found));
}

} // namespace

QJsonObject JsonReader::asObject(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        mismatch(what, "an object", value);
    return value.toObject();
}

QJsonArray JsonReader::asArray(const QJsonValue &value, const QString &what)
{
    if (!value.isArray())
        mismatch(what, "an array", value);
    return value.toArray();
}

QJsonValue JsonReader::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The syntax error is checked before the shape, so Qt's own error text reaches the caller. The
    // final throw covers a document that parsed but holds neither an object nor an array.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(Kind::DataCorrupted, {}, QLatin1String("not valid JSON: ") + error.errorString());
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw DecodingError(Kind::DataCorrupted, {}, QStringLiteral("not a JSON object or array"));
}

std::optional<qint64> JsonReader::integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects NaN and infinities, any fraction (3.5 fails, 3.0 passes) and magnitudes above
    // 9.2e18. That bound keeps the qint64 cast below within the range of qint64, where the
    // conversion is defined.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.2e18)
        return std::nullopt;
    return value.toInteger(qint64(number));
}

QJsonValue JsonReader::presentValue(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        throw DecodingError(Kind::KeyNotFound, key, {});
    // Missing and null are separate kinds, so the error says whether the key was absent or present
    // as null.
    if (it->isNull())
        throw DecodingError(Kind::ValueNotFound, key, {});
    return *it;
}

QString JsonReader::requiredString(const QString &key) const
{
    const QJsonValue value = presentValue(key);
    if (!value.isString())
        mismatch(key, "a string", value);
    return value.toString();
}

std::optional<QString> JsonReader::optionalString(const QString &key) const
{
    // value() gives Undefined for an absent key, which is handled here the same way as null.
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        mismatch(key, "a string", value);
    return value.toString();
}

bool JsonReader::requiredBool(const QString &key) const
{
    const QJsonValue value = presentValue(key);
    if (!value.isBool())
        mismatch(key, "a Boolean", value);
    return value.toBool();
}

std::optional<bool> JsonReader::optionalBool(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        mismatch(key, "a Boolean", value);
    return value.toBool();
}

qint64 JsonReader::requiredInt(const QString &key) const
{
    const QJsonValue value = presentValue(key);
    const auto integer = integerOf(value);
    if (!integer)
        mismatch(key, "an integer", value);
    return *integer;
}

std::optional<qint64> JsonReader::optionalInt(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const auto integer = integerOf(value);
    if (!integer)
        mismatch(key, "an integer", value);
    return integer;
}

QJsonArray JsonReader::requiredArray(const QString &key) const
{
    const QJsonValue value = presentValue(key);
    if (!value.isArray())
        mismatch(key, "an array", value);
    return value.toArray();
}

QString JsonReader::requiredIdText(const QString &key) const
{
    if (const auto integer = integerOf(m_object.value(key)))
        return QString::number(*integer);
    return requiredString(key); // its error is the one reported
}
