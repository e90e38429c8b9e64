/*
 * Converts one history item between the service's JSON and the struct, and prepares an image
 * item's display fields. fromJson reads through JsonReader: id and content type are required, the
 * date and bookmark fall back to defaults, and optional fields stay absent when missing. toJson
 * writes the stored fields back and leaves out absent optionals. initializeImageState is a
 * separate step that fromJson never takes, so a caller runs it after decoding.
 */
#include "models/ClipboardEntry.h"

#include "models/Dates.h"
#include "models/JsonReader.h"

#include <QTextBoundaryFinder>

namespace {

// More than `limit` characters as a reader counts them (grapheme clusters), not UTF-16 units:
// an emoji is one character, though two units.
bool hasMoreCharactersThan(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return false; // never more characters than units
    // Counting stops as soon as the limit is passed, so a megabyte of Base64 costs only limit + 1
    // boundaries. For example, with a limit of 100 this returns true at the 101st boundary.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (characters.toNextBoundary() != -1) {
        if (++count > limit)
            return true;
    }
    return false;
}

QDateTime createdAtOf(const QJsonValue &value)
{
    // A missing, non-string or unparseable date does not fail the entry; it becomes the current
    // UTC time instead.
    if (value.isString()) {
        if (const auto date = Dates::parse(value.toString()))
            return *date;
    }
    return QDateTime::currentDateTimeUtc();
}

bool tolerantBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Accepts a JSON bool, the string "true" in any case, or "1". A number, null or any other
    // string reads as false.
    if (value.isString()) {
        const QString text = value.toString();
        return text.toLower() == QLatin1String("true") || text == QLatin1String("1");
    }
    return false;
}

void insertIfPresent(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

ClipboardEntry ClipboardEntry::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("ClipboardEntry")));
    ClipboardEntry entry;
    // Only these two keys are read as required, so only their absence or a wrong type can stop the
    // entry from being made.
    entry.id = reader.requiredIdText(QStringLiteral("id"));
    entry.contentType = reader.requiredString(QStringLiteral("content_type"));
    entry.content = reader.optionalString(QStringLiteral("content"));
    entry.filePath = reader.optionalString(QStringLiteral("file_path"));
    entry.fileName = reader.optionalString(QStringLiteral("file_name"));
    entry.thumbnail = reader.optionalString(QStringLiteral("thumbnail"));
    entry.originalDeleted = reader.optionalBool(QStringLiteral("original_deleted"));
    entry.createdAt = createdAtOf(reader.value(QStringLiteral("created_at")));
    entry.isBookmarked = tolerantBool(reader.value(QStringLiteral("is_bookmarked")));
    // An absent upload_failed reads as false, while original_deleted keeps its absence so that
    // toJson leaves it out again.
    entry.uploadFailed = reader.optionalBool(QStringLiteral("upload_failed")).value_or(false);
    return entry;
}

QJsonObject ClipboardEntry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("content_type"), contentType);
    insertIfPresent(object, QStringLiteral("content"), content);
    insertIfPresent(object, QStringLiteral("file_path"), filePath);
    insertIfPresent(object, QStringLiteral("file_name"), fileName);
    insertIfPresent(object, QStringLiteral("thumbnail"), thumbnail);
    if (originalDeleted)
        object.insert(QStringLiteral("original_deleted"), *originalDeleted);
    // The store form has a six-digit fraction and "+0000", which Dates::parse accepts as ISO 8601.
    // createdAtOf therefore reads the date back to the millisecond.
    object.insert(QStringLiteral("created_at"), Dates::toStoreText(createdAt));
    object.insert(QStringLiteral("is_bookmarked"), isBookmarked);
    // isUploading, isDownloadingOriginal, displayImageData and isThumbnail are not written, so an
    // entry read back needs initializeImageState again.
    object.insert(QStringLiteral("upload_failed"), uploadFailed);
    return object;
}

void ClipboardEntry::initializeImageState()
{
    if (contentType != QLatin1String("image"))
        return;
    // Inline Base64 content takes precedence over the thumbnail and is always flagged as a
    // thumbnail.
    if (content && isBase64Like(*content)) {
        displayImageData = content;
        isThumbnail = true;
        return;
    }
    if (thumbnail) {
        displayImageData = thumbnail;
        // A thumbnail text containing "original" (case-sensitive) is treated as full size. With
        // neither usable content nor a thumbnail, both display fields keep their previous values.
        isThumbnail = !thumbnail->contains(QLatin1String("original"), Qt::CaseSensitive);
    }
}

bool ClipboardEntry::isBase64Like(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length is counted in grapheme clusters after trimming. For example, 101 ASCII characters
    // with no space pass, and 100 do not.
    return hasMoreCharactersThan(trimmed, 100) && !trimmed.contains(QLatin1Char(' '))
           && !trimmed.startsWith(QLatin1String("http"));
}
