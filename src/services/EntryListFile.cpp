#include "services/EntryListFile.h"

#include "models/ClipboardListResponse.h"
#include "models/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace EntryListFile {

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

} // namespace EntryListFile
