/*
 * Reads and writes the JSON entry lists of the local stores. load() keeps every element that
 * decodes and notes the first failure. It then moves a damaged file aside and writes back what
 * survived.
 */
#include "services/EntryListFile.h"

#include "core/LocalFile.h"
#include "models/ClipboardListResponse.h"
#include "models/DecodingError.h"
#include "models/JsonReader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace EntryListFile {

namespace {

// Every element that decodes; the first failure's description, when some element did not.
Loaded decodeTolerantly(const QByteArray &bytes)
{
    Loaded loaded;
    QJsonArray array;
    try {
        array = JsonReader::asArray(JsonReader::parse(bytes));
    } catch (const DecodingError &error) {
        loaded.failure = error.message();
        return loaded;
    }
    for (const QJsonValue &element : array) {
        try {
            loaded.entries.append(ClipboardEntry::fromJson(element));
        } catch (const DecodingError &error) {
            // Only the first error is kept: [good, bad1, good, bad2] gives two entries and bad1's
            // message.
            if (!loaded.failure)
                loaded.failure = error.message();
        }
    }
    return loaded;
}

} // namespace

QByteArray encode(const QList<ClipboardEntry> &entries)
{
    QJsonArray array;
    for (const ClipboardEntry &entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<ClipboardEntry> decode(const QByteArray &bytes)
{
    return decodeEntries(JsonReader::asArray(JsonReader::parse(bytes)));
}

Loaded load(const QString &path)
{
    // A missing file is no failure: nothing is moved aside.
    if (!QFileInfo::exists(path))
        return Loaded{{}, std::nullopt, true};
    QString readError;
    const std::optional<QByteArray> bytes = LocalFile::read(path, &readError);
    Loaded loaded = bytes ? decodeTolerantly(*bytes) : Loaded{{}, readError, false};
    if (!loaded.failure)
        return loaded;
    // Written back only once the move succeeded, so the damaged original is never overwritten.
    if (LocalFile::moveAside(path, *loaded.failure) && !loaded.entries.isEmpty())
        LocalFile::writeAtomically(path, encode(loaded.entries));
    return loaded;
}

} // namespace EntryListFile
