#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The pure, thread-safe steps of turning an image item's display data into a picture: which
// texts count as Base64, how they are cleaned, which local paths may be read, and decoding at
// a bounded size. CardImageLoader runs them on its worker threads.
struct CardImageDecoder final
{
    // Largest picture any decode produces, whatever the bound asked for, and the most memory one
    // decode may allocate: a hostile or huge image never holds more than this.
    static constexpr int kMaxDecodedSide = 4096;
    static constexpr int kAllocationLimitMb = 128;

    // True when `text` is to be tried as Base64: it begins with "data:image", or it is at least
    // 100 characters long and begins neither with "http" nor with "/".
    static bool isBase64Candidate(const QString &text);

    // The bytes of a Base64 text or data URL: the part after the last comma (empty pieces
    // dropped), line feeds and carriage returns removed, blanks and tabs trimmed, then strict
    // standard Base64. Nothing when a character lies outside the alphabet or nothing is left.
    static std::optional<QByteArray> base64Payload(const QString &text);

    // The canonical path of `text` when it names an existing file inside the support folder;
    // nothing for a missing file or one outside (a symbolic link is followed before the check).
    static std::optional<QString> readableLocalFile(const QString &text);

    // True when `text` names a place on this machine that must never be sent to the service as
    // a path: inside the support folder (existing or not), or any existing file.
    static bool isLocalPath(const QString &text);

    // The image in `bytes` (or the file at `path`), decoded directly at a size that fits inside
    // `bound` (never enlarged; no bound means kMaxDecodedSide). A null image when it is none.
    static QImage decodeBytes(const QByteArray &bytes, const QSize &bound);
    static QImage decodeFile(const QString &path, const QSize &bound);
};
