/*
 * Builds the dev service's JSON replies. Both overloads serialize compactly under an
 * application/json type, and error wraps a message in a detail object.
 */
#include "DevHttp.h"

#include <QJsonDocument>

namespace DevHttp {

QHttpServerResponse json(const QJsonObject &body, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse json(const QJsonArray &body, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse error(QHttpServerResponse::StatusCode status, const QString &detail)
{
    // With 404 and "Item not found", the body sent is {"detail":"Item not found"}.
    return json(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

} // namespace DevHttp
