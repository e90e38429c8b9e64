#include "views/components/RelativeAge.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;

// Whole calendar months from `from` to `to` (from <= to), counted on the local calendar.
int monthsBetween(const QDate &from, const QDate &to)
{
    int months = (to.year() - from.year()) * 12 + (to.month() - from.month());
    if (to.day() < from.day())
        --months;
    return months;
}

QString amountText(qint64 seconds, const QDateTime &earlier, const QDateTime &later)
{
    if (seconds < kMinute)
        return u"%1 sec."_s.arg(seconds);
    if (seconds < kHour)
        return u"%1 min."_s.arg(seconds / kMinute);
    if (seconds < kDay)
        return u"%1 hr."_s.arg(seconds / kHour);
    if (seconds < kWeek) {
        const qint64 days = seconds / kDay;
        return days == 1 ? u"1 day"_s : u"%1 days"_s.arg(days);
    }
    const int months = monthsBetween(earlier.date(), later.date());
    if (months < 1)
        return u"%1 wk."_s.arg(seconds / kWeek);
    if (months < 12)
        return u"%1 mo."_s.arg(months);
    return u"%1 yr."_s.arg(months / 12);
}

} // namespace

QString RelativeAge::text(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const qint64 seconds = date.secsTo(now);
    if (seconds >= 0)
        return amountText(seconds, date.toLocalTime(), now.toLocalTime()) + u" ago"_s;
    return u"in "_s + amountText(-seconds, now.toLocalTime(), date.toLocalTime());
}
