#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The date forms of the service and of the local stores. Times are kept to the millisecond.
namespace Dates {

// Reads, in order: ISO 8601 with a fraction and a zone ("Z", "+hh:mm" or "+hhmm"); the same
// without a fraction; then, as UTC, "yyyy-MM-dd'T'HH:mm:ss[.SSSSSS|.SSS]" and
// "yyyy-MM-dd HH:mm:ss[.SSSSSS|.SSS]". Anything else gives nullopt.
std::optional<QDateTime> parse(const QString &text);

// The stores' form "yyyy-MM-dd'T'HH:mm:ss.SSSSSSZ" in UTC, e.g. "2024-05-06T07:08:09.123000+0000".
QString toStoreText(const QDateTime &date);

// The service's form: ISO 8601 UTC with three fraction digits and "Z".
QString toServiceText(const QDateTime &date);

} // namespace Dates
