/*
 * Builds a DecodingError's message from its kind, key and detail, and keeps the kind and key for
 * callers to inspect.
 */
#include "models/DecodingError.h"

namespace {

QString describe(DecodingError::Kind kind, const QString &key, const QString &detail)
{
    switch (kind) {
    case DecodingError::Kind::KeyNotFound:
        return QLatin1String("key not found: \"") + key + QLatin1Char('"');
    case DecodingError::Kind::ValueNotFound:
        return QLatin1String("value not found (null): \"") + key + QLatin1Char('"');
    case DecodingError::Kind::TypeMismatch:
        return QLatin1String("type mismatch for \"") + key + QLatin1String("\": ") + detail;
    // DataCorrupted leaves the switch so that the return below handles it; its message uses only
    // the detail, not the key.
    case DecodingError::Kind::DataCorrupted:
        break;
    }
    return QLatin1String("data corrupted: ") + detail;
}

} // namespace

// The detail is kept only inside the message text and not as a field of its own.
DecodingError::DecodingError(Kind kind, const QString &key, const QString &detail)
    : std::runtime_error(describe(kind, key, detail).toStdString())
    , m_kind(kind)
    , m_key(key)
{
}
