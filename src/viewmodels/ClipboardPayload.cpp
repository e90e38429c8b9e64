#include "viewmodels/ClipboardPayload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ClipboardPayload ClipboardPayload::forEntry(const ClipboardEntry &entry, const QString &supportFolder)
{
    ClipboardPayload payload;
    if (entry.contentType == QLatin1String("image") && entry.displayImageData) {
        // An image entry with display data writes its image or nothing: never its text instead.
        if (const auto bytes = imageBytes(*entry.displayImageData, supportFolder)) {
            QImage image = QImage::fromData(*bytes);
            if (!image.isNull())
                payload.image = std::move(image);
        }
        return payload;
    }
    payload.text = entry.content;
    return payload;
}

std::optional<QByteArray> ClipboardPayload::imageBytes(const QString &displayData,
                                                       const QString &supportFolder)
{
    if (const auto path = fileInside(displayData, supportFolder)) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    return decodeBase64(displayData);
}

std::optional<QString> ClipboardPayload::fileInside(const QString &text, const QString &folder)
{
    if (!QDir::isAbsolutePath(text) || folder.isEmpty())
        return std::nullopt;
    const QString canonicalFile = QFileInfo(text).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFile.isEmpty() || canonicalFolder.isEmpty())
        return std::nullopt; // missing: a path on the service, not a local file
    if (!canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')) || !QFileInfo(canonicalFile).isFile())
        return std::nullopt;
    return canonicalFile;
}

std::optional<QByteArray> ClipboardPayload::decodeBase64(const QString &displayData)
{
    // A data URL's prefix ends at its last comma; empty parts between commas do not count.
    const QStringList parts = displayData.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString base64 = parts.isEmpty() ? QString() : parts.last();
    base64.remove(QLatin1Char('\n'));
    base64.remove(QLatin1Char('\r'));
    if (base64.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 became '?', which the strict decoding refuses.
    if (!decoded)
        return std::nullopt;
    return *decoded;
}
