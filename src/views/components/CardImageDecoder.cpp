/*
 * Checks and decodes card image display data: detecting Base64, extracting its payload strictly,
 * confining local files to the support folder, and decoding at a bounded size. Both decode entry
 * points go through readScaled, which caps allocation, applies the image's stored orientation and
 * fits the result inside a bound clamped to kMaxDecodedSide. Path checks compare against the
 * support folder both as cleaned and as canonical, so a folder reached through a symbolic link
 * still matches.
 */
#include "views/components/CardImageDecoder.h"

#include "services/SupportFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kBase64MinimumLength = 100;

QSize boundedSize(const QSize &bound)
{
    const QSize limit(CardImageDecoder::kMaxDecodedSide, CardImageDecoder::kMaxDecodedSide);
    // An invalid or empty bound, such as 0x300, falls back to the 4096 square; 5000x200 becomes
    // 4096x200.
    return bound.isValid() && !bound.isEmpty() ? bound.boundedTo(limit) : limit;
}

// Reads from a prepared reader, scaled down inside the reader where the format allows (JPEG
// decodes straight at the smaller size); a format that decodes whole is then scaled once.
QImage readScaled(QImageReader &reader, const QSize &bound)
{
    reader.setAllocationLimit(CardImageDecoder::kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize limit = boundedSize(bound);
    const QSize original = reader.size();
    // An 8000x2000 original with a 4096 limit is read at 4096x1024; expandedTo keeps a very thin
    // image from rounding a side down to zero.
    if (original.isValid() && (original.width() > limit.width() || original.height() > limit.height()))
        reader.setScaledSize(original.scaled(limit, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches formats that ignore setScaledSize or report no size before reading.
    if (image.width() > limit.width() || image.height() > limit.height())
        image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool isInside(const QString &path, const QString &folder)
{
    // The appended slash stops "/a/support2/x" from counting as inside "/a/support".
    return path.startsWith(folder + u'/');
}

QString cleanSupportFolder()
{
    const QString folder = QDir::cleanPath(SupportFolder::path());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty when the folder does not exist, so the cleaned path stands in.
    return canonical.isEmpty() ? folder : canonical;
}

} // namespace

bool CardImageDecoder::isBase64Candidate(const QString &text)
{
    if (text.startsWith(u"data:image"_s))
        return true;
    return text.size() >= kBase64MinimumLength && !text.startsWith(u"http"_s)
        && !text.startsWith(u'/');
}

std::optional<QByteArray> CardImageDecoder::base64Payload(const QString &text)
{
    QString payload = text;
    // "data:image/png;base64,AAAA" leaves "AAAA"; a text made only of commas leaves nothing and is
    // refused below.
    if (payload.contains(u',')) {
        const QStringList pieces = payload.split(u',', Qt::SkipEmptyParts);
        payload = pieces.isEmpty() ? QString() : pieces.last();
    }
    payload.remove(u'\n');
    payload.remove(u'\r');
    qsizetype begin = 0;
    qsizetype end = payload.size();
    // Only blanks and tabs are trimmed here, because line breaks anywhere were already removed.
    while (begin < end && (payload.at(begin) == u' ' || payload.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (payload.at(end - 1) == u' ' || payload.at(end - 1) == u'\t'))
        --end;
    payload = payload.sliced(begin, end - begin);
    if (payload.isEmpty())
        return std::nullopt;
    // A character outside Latin-1 becomes '?', which lies outside the alphabet: the strict
    // decode below refuses it like any other stray character.
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A payload that decodes to zero bytes is refused like a malformed one.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QString> CardImageDecoder::readableLocalFile(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QFileInfo info(text);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // The canonical path is taken before the check, so a link inside the folder that points
    // outside it is refused.
    if (canonical.isEmpty() || !isInside(canonical, cleanSupportFolder()))
        return std::nullopt;
    return canonical;
}

bool CardImageDecoder::isLocalPath(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(text);
    const QString folder = QDir::cleanPath(SupportFolder::path());
    // No existence check on this branch: a file not yet written in the support folder still counts
    // as local.
    if (cleaned == folder || isInside(cleaned, folder))
        return true;
    const QString canonicalFolder = cleanSupportFolder();
    if (cleaned == canonicalFolder || isInside(cleaned, canonicalFolder))
        return true;
    // Outside the support folder, only a path that exists counts as local.
    return QFileInfo::exists(text);
}

QImage CardImageDecoder::decodeBytes(const QByteArray &bytes, const QSize &bound)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes; // QBuffer needs a non-const array; shares the bytes
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return readScaled(reader, bound);
}

QImage CardImageDecoder::decodeFile(const QString &path, const QSize &bound)
{
    QImageReader reader(path);
    return readScaled(reader, bound);
}
