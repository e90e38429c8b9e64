#include "views/components/RelativeAge.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;

struct Amount
{
    qint64 count;
    URelativeDateTimeUnit unit;
};

// Whole calendar months from `from` to `to` (from <= to), counted on the local calendar.
int monthsBetween(const QDate &from, const QDate &to)
{
    int months = (to.year() - from.year()) * 12 + (to.month() - from.month());
    if (to.day() < from.day())
        --months;
    return months;
}

// The largest unit of which at least one whole lies between the two moments.
Amount amountBetween(qint64 seconds, const QDateTime &earlier, const QDateTime &later)
{
    if (seconds < kMinute)
        return {seconds, UDAT_REL_UNIT_SECOND};
    if (seconds < kHour)
        return {seconds / kMinute, UDAT_REL_UNIT_MINUTE};
    if (seconds < kDay)
        return {seconds / kHour, UDAT_REL_UNIT_HOUR};
    if (seconds < kWeek)
        return {seconds / kDay, UDAT_REL_UNIT_DAY};
    const int months = monthsBetween(earlier.date(), later.date());
    if (months < 1)
        return {seconds / kWeek, UDAT_REL_UNIT_WEEK};
    if (months < 12)
        return {months, UDAT_REL_UNIT_MONTH};
    return {months / 12, UDAT_REL_UNIT_YEAR};
}

// Making a formatter loads the locale's data: every card draws its age, so the one of the
// locale last asked for is kept (views draw on the main thread only).
const icu::RelativeDateTimeFormatter *formatterFor(const QLocale &locale)
{
    static QString cachedName;
    static std::unique_ptr<icu::RelativeDateTimeFormatter> cached;
    // The C locale reads as American English (ICU's own "C" has no plural rules for it).
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en_US") : locale.name();
    if (cached && name == cachedName)
        return cached.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale(name.toLatin1().constData()), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return nullptr;
    cachedName = name;
    cached = std::move(formatter);
    return cached.get();
}

} // namespace

QString RelativeAge::text(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const icu::RelativeDateTimeFormatter *formatter = formatterFor(locale);
    if (!formatter)
        return {};
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const Amount amount = past ? amountBetween(seconds, date.toLocalTime(), now.toLocalTime())
                               : amountBetween(-seconds, now.toLocalTime(), date.toLocalTime());
    // A negative offset reads as the past; -0.0 keeps "0 sec. ago" in the past as well.
    const double offset = past ? -double(amount.count) : double(amount.count);
    icu::UnicodeString formatted;
    UErrorCode status = U_ZERO_ERROR;
    formatter->formatNumeric(offset, amount.unit, formatted, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(formatted.getBuffer()), formatted.length());
}
