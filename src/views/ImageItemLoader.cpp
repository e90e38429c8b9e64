#include "views/ImageItemLoader.h"

#include "app/Log.h"
#include "viewmodels/ClipboardPayload.h"

#include <QFile>

namespace {

void log(const QString &text)
{
    zlog(u"ViewImage", text);
}

// The last non-empty piece between commas: the Base64 part of a data URL.
QString afterLastComma(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.constLast();
}

std::optional<QByteArray> readLocalFile(const QString &path, const QString &supportFolder)
{
    // Only the support folder's own files (fresh captures); any other path stays text.
    const std::optional<QString> inside = ClipboardPayload::fileInside(path, supportFolder);
    if (!inside)
        return std::nullopt;
    QFile file(*inside);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<QByteArray> ImageItemLoader::decodeStrictBase64(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> ImageItemLoader::load(const ClipboardEntry &entry, const QString &supportFolder)
{
    if (entry.contentType != QLatin1String("image")) {
        log(QStringLiteral("Not an image item"));
        return std::nullopt;
    }
    log(QStringLiteral("displayImageData: ")
        + (entry.displayImageData ? entry.displayImageData->left(100) : QStringLiteral("nil")));

    const std::optional<QString> source = entry.displayImageData ? entry.displayImageData
                                          : entry.content        ? entry.content
                                                                 : entry.thumbnail;
    if (!source) {
        log(QStringLiteral("No image data available"));
        return std::nullopt;
    }

    std::optional<QByteArray> bytes;
    if (source->startsWith(QLatin1Char('/'))) {
        log(QStringLiteral("Loading from local file: ") + *source);
        bytes = readLocalFile(*source, supportFolder);
    }
    if (!bytes) {
        const QString text = source->contains(QLatin1Char(',')) ? afterLastComma(*source) : *source;
        bytes = decodeStrictBase64(text);
    }
    if (!bytes || bytes->isEmpty()) {
        log(QStringLiteral("Failed to load image data"));
        return std::nullopt;
    }
    log(QStringLiteral("Opening image viewer with %1 bytes").arg(bytes->size()));
    return bytes;
}
