/*
 * Turns the service's JSON replies into plain records and back. Each fromJson first checks that
 * the value is an object, naming the record in the error. It then reads the fields in declaration
 * order through JsonReader, so the first key that breaks its rule is the one reported. Each toJson
 * always writes the required fields and writes an optional one only when it holds a value, which
 * fromJson reads back as nullopt when unset.
 */
#include "models/ServiceReplies.h"

#include "models/JsonReader.h"

UserInfo UserInfo::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("UserInfo")));
    UserInfo info;
    // id is read first, so a reply lacking both id and email is reported as a missing id. A
    // fractional id such as 7.5 is a type mismatch, not a truncation.
    info.id = reader.requiredInt(QStringLiteral("id"));
    info.email = reader.requiredString(QStringLiteral("email"));
    info.storageUsed = reader.optionalInt(QStringLiteral("storage_used"));
    info.storageLimit = reader.optionalInt(QStringLiteral("storage_limit"));
    info.isVerified = reader.optionalBool(QStringLiteral("is_verified"));
    info.isActive = reader.optionalBool(QStringLiteral("is_active"));
    info.createdAt = reader.optionalString(QStringLiteral("created_at"));
    return info;
}

QJsonObject UserInfo::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("email"), email}};
    if (storageUsed)
        object.insert(QStringLiteral("storage_used"), *storageUsed);
    if (storageLimit)
        object.insert(QStringLiteral("storage_limit"), *storageLimit);
    // A isVerified holding false is still written; only an unset value is left out, never written
    // as null.
    if (isVerified)
        object.insert(QStringLiteral("is_verified"), *isVerified);
    if (isActive)
        object.insert(QStringLiteral("is_active"), *isActive);
    if (createdAt)
        object.insert(QStringLiteral("created_at"), *createdAt);
    return object;
}

LoginResponse LoginResponse::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("LoginResponse")));
    LoginResponse response;
    response.accessToken = reader.requiredString(QStringLiteral("access_token"));
    response.tokenType = reader.requiredString(QStringLiteral("token_type"));
    return response;
}

QJsonObject LoginResponse::toJson() const
{
    return {{QStringLiteral("access_token"), accessToken}, {QStringLiteral("token_type"), tokenType}};
}

VersionCheckResponse VersionCheckResponse::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("VersionCheckResponse")));
    VersionCheckResponse response;
    // Only update_available must be present. A reply of just {"update_available": false} decodes
    // with every other field nullopt.
    response.updateAvailable = reader.requiredBool(QStringLiteral("update_available"));
    response.latestVersion = reader.optionalString(QStringLiteral("latest_version"));
    response.isMandatory = reader.optionalBool(QStringLiteral("is_mandatory"));
    response.releaseNotes = reader.optionalString(QStringLiteral("release_notes"));
    response.downloadUrl = reader.optionalString(QStringLiteral("download_url"));
    return response;
}

QJsonObject VersionCheckResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("update_available"), updateAvailable}};
    if (latestVersion)
        object.insert(QStringLiteral("latest_version"), *latestVersion);
    if (isMandatory)
        object.insert(QStringLiteral("is_mandatory"), *isMandatory);
    if (releaseNotes)
        object.insert(QStringLiteral("release_notes"), *releaseNotes);
    if (downloadUrl)
        object.insert(QStringLiteral("download_url"), *downloadUrl);
    return object;
}

ErrorResponse ErrorResponse::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("ErrorResponse")));
    // A body whose detail is missing, null or not a string throws rather than giving an empty
    // message.
    return ErrorResponse{reader.requiredString(QStringLiteral("detail"))};
}

QJsonObject ErrorResponse::toJson() const
{
    return {{QStringLiteral("detail"), detail}};
}
