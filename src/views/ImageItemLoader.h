#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The bytes the image viewer opens for a history card: the entry's display data, else its
// content, else its thumbnail; a capture's file inside the support folder, or Base64 text
// (the part after the last comma of a data URL), decoded strictly. Logs each step under
// "ViewImage", naming at most the first 100 characters of the display data.
struct ImageItemLoader final
{
    static std::optional<QByteArray> load(const ClipboardEntry &entry, const QString &supportFolder);
};
