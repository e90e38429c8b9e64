#include "core/LocalFile.h"

#include "core/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace LocalFile {

namespace {

// Writes the temporary file and checks that every byte left the buffer; nullopt on success,
// otherwise the reason (read before cancelling, which replaces it).
std::optional<QString> writeTemporary(QSaveFile &file, const QByteArray &bytes)
{
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A small file sits in the device's buffer until the flush, and QSaveFile::commit() does not
    // notice a flush that failed (a full disk): it would rename an empty file over the old one.
    // So the write and the flush are checked here, and a failure cancels the commit.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    return std::nullopt;
}

QString asideName(const QString &path)
{
    const QString stem = path + QLatin1String(".unreadable-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString candidate = stem;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    std::optional<QString> failure = writeTemporary(file, bytes);
    if (!failure && !file.commit())
        failure = file.errorString();
    if (!failure)
        return true;
    qCWarning(lcFiles).noquote() << QStringLiteral("Could not write %1 (the old file is kept): %2").arg(path, *failure);
    if (error)
        *error = *failure;
    return false;
}

std::optional<QByteArray> read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QString> readTrimmedText(const QString &path)
{
    const auto bytes = read(path);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

std::optional<QString> moveAside(const QString &path, const QString &why)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt; // a folder or a device in the file's place is not ours to move
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside)) {
        qCWarning(lcFiles).noquote() << QStringLiteral("Could not read %1 (%2), nor move it aside").arg(path, why);
        return std::nullopt;
    }
    qCWarning(lcFiles).noquote() << QStringLiteral("Could not read %1 (%2): moved it aside as %3").arg(path, why, aside);
    return aside;
}

} // namespace LocalFile
