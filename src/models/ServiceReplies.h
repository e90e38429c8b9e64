#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The service's small reply records. Each fromJson() throws DecodingError on the first key
// that breaks its rule (required: present, not null, of its type; optional: absent, null or of
// its type). They are kept together because each is a handful of fields with no behaviour.

// The account record; no request of the application asks for it.
struct UserInfo
{
    qint64 id = 0;
    QString email;
    std::optional<qint64> storageUsed;
    std::optional<qint64> storageLimit;
    std::optional<bool> isVerified;
    std::optional<bool> isActive;
    std::optional<QString> createdAt;

    static UserInfo fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// The token reply of a password sign-in or of an e-mail verification.
struct LoginResponse
{
    QString accessToken;
    QString tokenType;

    static LoginResponse fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// The reply of the update check.
struct VersionCheckResponse
{
    bool updateAvailable = false;
    std::optional<QString> latestVersion;
    std::optional<bool> isMandatory;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadUrl;

    static VersionCheckResponse fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// The service's error body.
struct ErrorResponse
{
    QString detail;

    static ErrorResponse fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};
