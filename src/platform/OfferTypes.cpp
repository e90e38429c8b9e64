/*
 * Collects the types of one clipboard offer one add() at a time, keeps each once within the bounds
 * and counts the rest, then answers lookups and builds the log line. The looked-for lists also
 * exempt their types from the kMaxTypes cap, so a wanted type listed late is still kept.
 */
#include "platform/OfferTypes.h"

#include "core/Log.h"

#include <QStringList>

#include <algorithm>

namespace {

// How many kept names the log line shows, and how many dropped names are sampled at all.
constexpr int kNamesInSummary = 4;

// MIME types and X11 target names are printable ASCII.
bool isPlainName(const QByteArray &type)
{
    // Space, control bytes, DEL and every byte of a multi-byte UTF-8 sequence fail: a byte of 0x80
    // or more is negative as a signed char and at least 0x7F as an unsigned one.
    return std::all_of(type.cbegin(), type.cend(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Only the first 64 bytes are quoted; a 70-byte name shows 64 of them, then an ellipsis before the
// closing quote.
QString shown(const QByteArray &type)
{
    // Shown cut short: a kept name is at most kMaxNameBytes long, a dropped one may be anything.
    return u'"' + Log::escaped(QString::fromUtf8(type.left(64))) + (type.size() > 64 ? u"…\"" : u"\"");
}

bool isLookedFor(const QByteArray &type)
{
    return OfferTypes::imageTypes().contains(type) || OfferTypes::textTypes().contains(type)
           || type == OfferTypes::secretHintType();
}

} // namespace

const QList<QByteArray> &OfferTypes::imageTypes()
{
    static const QList<QByteArray> types{"image/png", "image/jpeg", "image/bmp", "image/gif", "image/webp", "image/tiff"};
    return types;
}

const QList<QByteArray> &OfferTypes::textTypes()
{
    static const QList<QByteArray> types{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};
    return types;
}

const QByteArray &OfferTypes::secretHintType()
{
    static const QByteArray type("x-kde-passwordManagerHint");
    return type;
}

void OfferTypes::add(const QByteArray &type)
{
    // Every call counts, repeats included, so the summary shows how many the owner listed.
    ++m_listed;
    // A repeat is neither kept again nor counted as dropped.
    if (m_types.contains(type))
        return;
    // Past 128 kept, only a looked-for type still gets in, so the list grows beyond kMaxTypes by
    // at most the twelve looked-for types.
    const bool full = m_types.size() >= kMaxTypes && !isLookedFor(type);
    if (full || type.isEmpty() || type.size() > kMaxNameBytes) {
        ++m_dropped;
        if (m_droppedSamples.size() < kNamesInSummary)
            m_droppedSamples.append(type.left(kMaxNameBytes + 1));
        return;
    }
    // One odd kept name marks the whole offer as suspicious for good.
    m_unusual = m_unusual || !isPlainName(type);
    m_types.append(type);
}

std::optional<QByteArray> OfferTypes::firstOf(const QList<QByteArray> &preferred) const
{
    // The caller's order wins: an offer listing "text/plain" before "UTF8_STRING" still yields
    // "UTF8_STRING" for textTypes().
    for (const QByteArray &wanted : preferred) {
        if (m_types.contains(wanted))
            return wanted;
    }
    return std::nullopt;
}

std::optional<QByteArray> OfferTypes::firstStartingWith(const QByteArray &prefix) const
{
    // Here the owner's order wins, and a kept name with odd bytes is passed over.
    for (const QByteArray &type : m_types) {
        if (type.startsWith(prefix) && isPlainName(type))
            return type;
    }
    return std::nullopt;
}

QString OfferTypes::summary() const
{
    QStringList names;
    for (const QByteArray &type : m_types.mid(0, kNamesInSummary))
        names << shown(type);
    QStringList dropped;
    for (const QByteArray &type : m_droppedSamples)
        dropped << shown(type);
    // For 130 listed with no repeats: "130 types listed, 128 kept: ..." with four names and an
    // ellipsis, then "; 2 left out: ...".
    QString line = QStringLiteral("%1 types listed, %2 kept: %3").arg(m_listed).arg(m_types.size()).arg(names.join(u", "));
    if (m_types.size() > kNamesInSummary)
        line += QStringLiteral(", …");
    if (m_dropped > 0)
        line += QStringLiteral("; %1 left out: %2").arg(m_dropped).arg(dropped.join(u", "));
    return line;
}
