#pragma once

#include <QByteArray>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reply helpers shared by the dev service's route groups.
namespace DevHttp {

QHttpServerResponse json(const QJsonObject &body, QHttpServerResponse::StatusCode status =
                                                      QHttpServerResponse::StatusCode::Ok);
QHttpServerResponse json(const QJsonArray &body, QHttpServerResponse::StatusCode status =
                                                     QHttpServerResponse::StatusCode::Ok);
// {"detail": "<detail>"} with the given status.
QHttpServerResponse error(QHttpServerResponse::StatusCode status, const QString &detail);

} // namespace DevHttp
