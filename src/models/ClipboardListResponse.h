#pragma once

#include "models/ClipboardEntry.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// One page of items from the list and search requests.
struct ClipboardListResponse
{
    QList<ClipboardEntry> items;
    std::optional<qint64> total;
    std::optional<qint64> page;
    std::optional<qint64> pageSize;
    std::optional<bool> hasMore;

    // A bare array counts as one complete page; otherwise the page object. Throws DecodingError.
    static ClipboardListResponse fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// Decodes every element of `array` as an entry; the first failing element fails the list.
QList<ClipboardEntry> decodeEntries(const QJsonArray &array);
