/*
 * Decodes the reply of a list or search request, which comes either as a bare array of entries or
 * as a page object with items and optional paging fields. toJson always writes the object form.
 */
#include "models/ClipboardListResponse.h"

#include "models/JsonReader.h"

#include <QJsonArray>

QList<ClipboardEntry> decodeEntries(const QJsonArray &array)
{
    QList<ClipboardEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue &element : array)
        entries.append(ClipboardEntry::fromJson(element));
    return entries;
}

ClipboardListResponse ClipboardListResponse::fromJson(const QJsonValue &value)
{
    if (value.isArray()) {
        try {
            ClipboardListResponse page;
            page.items = decodeEntries(value.toArray());
            // A bare array of 7 entries gives total 7, page 1, page size 7 and no more pages.
            page.total = page.items.size();
            page.page = 1;
            page.pageSize = page.items.size();
            page.hasMore = false;
            return page;
        } catch (const DecodingError &) {
            // fall through to the page object form, whose error is the one reported
        }
    }
    // Reached for any non-array value, and for an array with a bad element. Such an array is no
    // object, so asObject rejects it here.
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("ClipboardListResponse")));
    ClipboardListResponse page;
    // A single undecodable item fails the whole page, because decodeEntries rethrows the first
    // error.
    page.items = decodeEntries(reader.requiredArray(QStringLiteral("items")));
    // Missing paging fields stay absent, and toJson then omits them too.
    page.total = reader.optionalInt(QStringLiteral("total"));
    page.page = reader.optionalInt(QStringLiteral("page"));
    page.pageSize = reader.optionalInt(QStringLiteral("page_size"));
    page.hasMore = reader.optionalBool(QStringLiteral("has_more"));
    return page;
}

QJsonObject ClipboardListResponse::toJson() const
{
    QJsonArray array;
    for (const ClipboardEntry &entry : items)
        array.append(entry.toJson());
    QJsonObject object{{QStringLiteral("items"), array}};
    if (total)
        object.insert(QStringLiteral("total"), *total);
    if (page)
        object.insert(QStringLiteral("page"), *page);
    if (pageSize)
        object.insert(QStringLiteral("page_size"), *pageSize);
    if (hasMore)
        object.insert(QStringLiteral("has_more"), *hasMore);
    return object;
}
