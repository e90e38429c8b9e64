/*
 * Implements the classification of image display text: Base64 detection and decoding, a
 * containment check for files under the support folder, and turning service paths into addresses.
 * localBytes tries a file inside the folder first and only then Base64. remoteUrl consults
 * isLocalPath, so a local path is never appended to the service address.
 */
#include "models/DisplayImageData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isInside(const QString &path, const QString &folder)
{
    // The added "/" keeps a sibling such as "/data2" from counting as inside "/data"; the folder
    // itself does not count as inside.
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

QString canonicalFolder(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, so the cleaned spelling is used
    // then.
    return canonical.isEmpty() ? cleaned : canonical;
}

bool isBase64Character(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')
        || (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'/';
}

// Line feeds and carriage returns dropped and blanks and tabs trimmed, in one pass: a full-size
// image is megabytes of text. Nothing for a character outside ASCII.
std::optional<QByteArray> cleanedAscii(QStringView text)
{
    // The buffer is sized to the input because the output can only shrink; the final copy takes
    // only the part used.
    QByteArray ascii(text.size(), Qt::Uninitialized);
    char *out = ascii.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit > 0x7f)
            return std::nullopt;
        if (unit != u'\n' && unit != u'\r')
            *out++ = char(unit);
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const char *begin = ascii.constData();
    const char *end = out;
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return QByteArray(begin, end - begin);
}

std::optional<QByteArray> decodePadded(const QByteArray &ascii)
{
    // Only whole groups of four are accepted: "QUJD" decodes, while "QUI" is rejected before
    // decoding.
    if (ascii.isEmpty() || ascii.size() % 4 != 0)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // The result converts to false when the decoding aborted on a bad character or misplaced
    // padding.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool DisplayImageData::isBase64Candidate(QStringView text)
{
    if (text.startsWith(u"data:image"))
        return true;
    // Text starting with "http" or "/" is an address or a path, so at any length it is never tried
    // as bare Base64.
    return text.size() >= kBase64MinimumLength && !text.startsWith(u"http") && !text.startsWith(u'/');
}

QStringView DisplayImageData::afterLastComma(QStringView text)
{
    // Trailing commas are dropped first, so "data:image/png;base64,AAAA," yields "AAAA".
    while (text.endsWith(u','))
        text.chop(1);
    const qsizetype comma = text.lastIndexOf(u',');
    return comma < 0 ? text : text.sliced(comma + 1);
}

std::optional<QByteArray> DisplayImageData::decodeStrictBase64(QStringView text)
{
    // Unlike base64Payload, no line break or blank is removed here, so any whitespace rejects the
    // text.
    QByteArray ascii(text.size(), Qt::Uninitialized);
    char *out = ascii.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // '=' is checked for position by the strict decoding itself.
        if (!isBase64Character(unit) && unit != u'=')
            return std::nullopt;
        *out++ = char(unit);
    }
    return decodePadded(ascii);
}

std::optional<QByteArray> DisplayImageData::base64Payload(QStringView text)
{
    const auto ascii = cleanedAscii(afterLastComma(text));
    if (!ascii)
        return std::nullopt;
    return decodePadded(*ascii);
}

std::optional<QString> DisplayImageData::fileInside(const QString &text, const QString &folder)
{
    if (text.isEmpty() || folder.isEmpty())
        return std::nullopt;
    const QFileInfo info(text);
    // Missing paths and directories give nothing, and canonicalFilePath needs an existing path
    // anyway.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // Both sides are canonical, so a link inside the folder that points outside it fails the
    // containment check.
    if (canonical.isEmpty() || !isInside(canonical, canonicalFolder(folder)))
        return std::nullopt;
    return canonical;
}

bool DisplayImageData::isLocalPath(const QString &text, const QString &folder)
{
    if (text.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(text);
    // Both the folder's spelling and its resolved location are tried. A path not yet created under
    // either one still counts as local.
    for (const QString &root : {QDir::cleanPath(folder), canonicalFolder(folder)}) {
        if (!root.isEmpty() && (cleaned == root || isInside(cleaned, root)))
            return true;
    }
    // Outside the folder, only a path that exists counts as local.
    return QFileInfo::exists(text);
}

std::optional<QByteArray> DisplayImageData::localBytes(const QString &text, const QString &folder)
{
    if (const auto path = fileInside(text, folder)) {
        QFile file(*path);
        // A file inside the folder that cannot be opened gives nothing, without falling back to
        // reading the text as Base64.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    return base64Payload(text);
}

std::optional<QUrl> DisplayImageData::remoteUrl(const QString &text, const QString &apiBaseUrl,
                                                const QString &folder)
{
    QString address;
    // The prefix check also matches "https".
    if (text.startsWith(u"http"_s))
        address = text;
    else if (text.startsWith(u'/') && !apiBaseUrl.isEmpty() && !isLocalPath(text, folder))
        address = apiBaseUrl + text;
    if (address.isEmpty())
        return std::nullopt;
    // Strict mode rejects an address with characters not allowed in a URL, such as a space,
    // instead of correcting them.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QByteArray DisplayImageData::digest(QStringView text)
{
    // The UTF-16 units as they are: no conversion of megabytes of text before hashing.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
}
