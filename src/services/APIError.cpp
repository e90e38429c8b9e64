/*
 * Maps each error kind to a fixed case name and builds the text that what() returns, once, when
 * the error is made. Every factory goes through the one private constructor.
 */
#include "services/APIError.h"

namespace {

const char *caseName(APIError::Kind kind)
{
    switch (kind) {
    case APIError::Kind::NetworkError:
        return "networkError";
    case APIError::Kind::Unknown:
        return "unknown";
    case APIError::Kind::Timeout:
        return "timeout";
    case APIError::Kind::Unauthorized:
        return "unauthorized";
    case APIError::Kind::Forbidden:
        return "forbidden";
    case APIError::Kind::NotFound:
        return "notFound";
    case APIError::Kind::Conflict:
        return "conflict";
    case APIError::Kind::ServerError:
        return "serverError";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

} // namespace

APIError::APIError(Kind kind, int status, const QString &detail)
    : m_kind(kind)
    , m_status(status)
{
    // Unknown shows its status and ignores any detail; the other kinds show a non-empty detail.
    // For example, unknown(503) reads "APIError.unknown(503)".
    QString text = QStringLiteral("APIError.") + QLatin1String(caseName(kind));
    if (kind == Kind::Unknown)
        text += QLatin1Char('(') + QString::number(status) + QLatin1Char(')');
    else if (!detail.isEmpty())
        text += QLatin1Char('(') + detail + QLatin1Char(')');
    m_description = text.toStdString();
}

APIError APIError::networkError(const QString &description)
{
    return APIError(Kind::NetworkError, -1, description);
}

APIError APIError::unknown(int status)
{
    return APIError(Kind::Unknown, status);
}
