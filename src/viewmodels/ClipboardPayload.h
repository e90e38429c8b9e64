#pragma once

#include "models/ClipboardEntry.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// What copying an entry puts on the clipboard, worked out before anything is touched: the image
// of an image entry with display data, or else the entry's text. Empty when nothing can be
// written (display data that is no image, an entry without text), so the caller can leave the
// user's clipboard alone.
struct ClipboardPayload
{
    std::optional<QImage> image;
    std::optional<QString> text;

    bool isEmpty() const { return !image && !text; }

    // `supportFolder` bounds the local files an entry's display data may name.
    static ClipboardPayload forEntry(const ClipboardEntry &entry, const QString &supportFolder);

    // The image bytes of display data: a file inside the support folder (a fresh capture's PNG),
    // or Base64 text, optionally as a data URL and with line breaks, decoded strictly.
    static std::optional<QByteArray> imageBytes(const QString &displayData, const QString &supportFolder);
    // The path when `text` names an existing file inside `folder` (links resolved), else nullopt.
    static std::optional<QString> fileInside(const QString &text, const QString &folder);
    static std::optional<QByteArray> decodeBase64(const QString &displayData);
};
