/*
 * Reads the service's and the stores' date texts into UTC and writes both forms back. One regular
 * expression captures every part, fitsAcceptedForm narrows which combinations are allowed, and the
 * zone's offset is then subtracted from a date built from the fields as if they were UTC.
 */
#include "models/Dates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// date, separator, time, optional fraction, optional zone
const QRegularExpression &dateTimePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})([T ])(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)"));
    return pattern;
}

std::optional<int> zoneOffsetSeconds(const QString &zone)
{
    if (zone == QLatin1String("Z"))
        return 0;
    // Removing the colon makes "+05:30" and "+0530" both give "0530".
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    // An out-of-range offset such as "+24:00" rejects the whole date rather than being clamped.
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    return sign * (hours * 3600 + minutes * 60);
}

// Without a zone only the store patterns apply: a fraction of exactly three or six digits.
// With a zone only the ISO 8601 form applies, which needs the "T".
bool fitsAcceptedForm(const QString &separator, const QString &fraction, bool hasZone)
{
    if (hasZone)
        return separator == QLatin1String("T");
    return fraction.isEmpty() || fraction.size() == 3 || fraction.size() == 6;
}

} // namespace

namespace Dates {

std::optional<QDateTime> parse(const QString &text)
{
    const QRegularExpressionMatch match = dateTimePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const QString fraction = match.captured(8);
    const QString zone = match.captured(9);
    if (!fitsAcceptedForm(match.captured(4), fraction, !zone.isEmpty()))
        return std::nullopt;

    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The fraction is padded, then cut to three digits: "5" becomes "500", which is 500 ms, and
    // "123456" gives 123 ms. Digits past the millisecond are dropped, not rounded.
    const int milliseconds = fraction.isEmpty() ? 0 : QString(fraction + QLatin1String("00")).left(3).toInt();
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt(),
                     milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offset = 0;
    if (!zone.isEmpty()) {
        const auto parsed = zoneOffsetSeconds(zone);
        if (!parsed)
            return std::nullopt;
        offset = *parsed;
    }
    // 10:00 with "+02:00" is built as 10:00 UTC and shifted by -7200 s, giving 08:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

QString toStoreText(const QDateTime &date)
{
    // Only milliseconds are kept, so the last three of the six fraction digits are always "000".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1String("000+0000");
}

QString toServiceText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace Dates
