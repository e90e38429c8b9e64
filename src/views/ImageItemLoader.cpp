/*
 * Finds the bytes of an image clipboard item for the viewer. It takes the first of the display
 * data, the content and the thumbnail that is set. It reads that as a file when it is an absolute
 * path inside the support folder, otherwise decodes it as Base64, and logs each outcome.
 */
#include "views/ImageItemLoader.h"

#include "core/Log.h"
#include "models/DisplayImageData.h"

#include <QFile>

namespace {

void log(const QString &text)
{
    zlog(u"ViewImage", text);
}

std::optional<QByteArray> readLocalFile(const QString &path, const QString &supportFolder)
{
    // Only the support folder's own files (fresh captures); any other path stays text.
    const std::optional<QString> inside = DisplayImageData::fileInside(path, supportFolder);
    if (!inside)
        return std::nullopt;
    QFile file(*inside);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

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
    // A path that is outside the folder or cannot be read falls through to here and is decoded as
    // Base64 like any other text.
    if (!bytes) {
        // The viewer keeps line breaks: one inside the Base64 fails, as any stray character.
        bytes = DisplayImageData::decodeStrictBase64(DisplayImageData::afterLastComma(*source));
    }
    // An empty result counts as a failure too.
    if (!bytes || bytes->isEmpty()) {
        log(QStringLiteral("Failed to load image data"));
        return std::nullopt;
    }
    log(QStringLiteral("Opening image viewer with %1 bytes").arg(bytes->size()));
    return bytes;
}
