/*
 * Turns themed colour text into a QColor. The text is trimmed to its first and last letter or
 * digit, its leading hex digits are read as one number, and the grapheme count of the trimmed text
 * decides how that number splits into channels.
 */
#include "views/components/ColorHex.h"

#include "models/GraphemeCount.h"


#include <cstdint>
#include <limits>

namespace {

// Joins a surrogate pair seen from either half and reports its width, so the trim loops step over
// the whole pair.
bool isLetterOrDigitAt(QStringView text, qsizetype index, qsizetype *width)
{
    const QChar unit = text.at(index);
    char32_t codePoint = unit.unicode();
    *width = 1;
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(unit, text.at(index + 1));
        *width = 2;
    } else if (unit.isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate()) {
        codePoint = QChar::surrogateToUcs4(text.at(index - 1), unit);
        *width = 2;
    }
    // Letters, digits and marks, as the usual "alphanumeric" character set counts them.
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QStringView trimmedToAlphanumerics(QStringView text)
{
    qsizetype begin = 0;
    qsizetype width = 1;
    while (begin < text.size() && !isLetterOrDigitAt(text, begin, &width))
        begin += width;
    qsizetype end = text.size();
    // Stepping back from a low surrogate yields width 2, which drops the whole pair.
    while (end > begin && !isLetterOrDigitAt(text, end - 1, &width))
        end -= width;
    return text.mid(begin, end - begin);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Leading hexadecimal digits as one number (an optional "0x" prefix is skipped); 0 when none
// lead the text, saturated at the largest 64-bit value like a scanner would.
std::uint64_t leadingHexNumber(QStringView text)
{
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads its 0 and stops
    // at x.
    qsizetype i = 0;
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')
        && hexDigitValue(text.at(2)) >= 0)
        i = 2;
    std::uint64_t number = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text.at(i));
        if (digit < 0)
            break;
        // Saturates rather than shifting digits past 64 bits.
        if (number > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::numeric_limits<std::uint64_t>::max();
        number = (number << 4) | std::uint64_t(digit);
    }
    return number;
}

int channel(std::uint64_t value)
{
    return int(value & 0xFF);
}

} // namespace

QColor colorFromHex(QStringView text)
{
    const QStringView digits = trimmedToAlphanumerics(text);
    const std::uint64_t n = leadingHexNumber(digits);
    // The count is of the trimmed text, not of the digits read: "12G" reads 0x12 but has 3
    // graphemes, giving red 0, green 17, blue 34.
    switch (graphemeCount(digits)) {
    case 3:
        // Each digit times 17 fills a byte: "FFF" gives 15 × 17 = 255 per channel.
        return QColor::fromRgb(channel((n >> 8) * 17), channel(((n >> 4) & 0xF) * 17),
                               channel((n & 0xF) * 17), 255);
    case 6:
        return QColor::fromRgb(channel(n >> 16), channel(n >> 8), channel(n), 255);
    case 8:
        // The top byte is alpha, and channel keeps the low byte of each shift.
        return QColor::fromRgb(channel(n >> 16), channel(n >> 8), channel(n), channel(n >> 24));
    default:
        return QColor::fromRgb(1, 1, 0, 1);
    }
}
