#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// One history item: a text, a link or an image, as the service stores it, as the live socket
// announces it, as the clipboard watcher creates it and as the local stores keep it.
// Two entries are equal exactly when their ids are equal.
struct ClipboardEntry
{
    QString id;          // the service's id as decimal text, or a local upper-case UUID
    QString contentType; // "text", "url" or "image"
    std::optional<QString> content;
    std::optional<QString> filePath;
    std::optional<QString> fileName;
    std::optional<QString> thumbnail;
    std::optional<bool> originalDeleted;
    QDateTime createdAt;
    bool isBookmarked = false;
    bool isUploading = false;           // local only
    bool uploadFailed = false;
    bool isDownloadingOriginal = false; // local only
    std::optional<QString> displayImageData; // local only: Base64, data URL, URL, server or local path
    bool isThumbnail = true;            // local only

    // Tolerant decoding of the service's variations; throws DecodingError when the entry
    // cannot be made. Never calls initializeImageState().
    static ClipboardEntry fromJson(const QJsonValue &value);

    // The ten stored keys; "created_at" in the stores' date form.
    QJsonObject toJson() const;

    // Fills displayImageData and isThumbnail of an image item from its content or thumbnail.
    void initializeImageState();

    // More than 100 characters once trimmed, no space, not starting with "http".
    static bool isBase64Like(const QString &text);

    friend bool operator==(const ClipboardEntry &a, const ClipboardEntry &b) { return a.id == b.id; }
};

Q_DECLARE_METATYPE(ClipboardEntry)
