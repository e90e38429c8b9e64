#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The rules for what an image item's display data names: a file inside the support folder, Base64
// text (bare or as a data URL), a web address or a path on the service. Every reader of display
// data (the history card, the copy, the search window, the viewer, the full-size image cache)
// asks here, so one text means the same picture everywhere. Pure functions: safe on any thread.
struct DisplayImageData final
{
    // Texts shorter than this are never tried as bare Base64 (a data URL always is).
    static constexpr qsizetype kBase64MinimumLength = 100;

    // True when `text` is to be tried as Base64: it begins with "data:image", or it is at least
    // kBase64MinimumLength characters long and begins neither with "http" nor with "/".
    static bool isBase64Candidate(QStringView text);

    // The last non-empty piece between commas (a data URL's Base64 part); the whole text when it
    // holds no comma, the empty text when it holds nothing but commas.
    static QStringView afterLastComma(QStringView text);

    // Standard Base64 in whole padded groups of four, every character in the alphabet: the one
    // Base64 rule. Nothing for any other text, and for text that decodes to no bytes.
    static std::optional<QByteArray> decodeStrictBase64(QStringView text);

    // The bytes of Base64 display data: the part after the last comma, line feeds and carriage
    // returns removed, blanks and tabs trimmed at both ends, then decodeStrictBase64.
    static std::optional<QByteArray> base64Payload(QStringView text);

    // The canonical path when `text` names an existing file inside `folder` (symbolic links
    // followed first, so neither a link nor ".." leads out); nothing otherwise.
    static std::optional<QString> fileInside(const QString &text, const QString &folder);

    // True when `text` names a place on this machine that must never be sent to the service as a
    // path: inside `folder` (existing or not), or any existing file.
    static bool isLocalPath(const QString &text, const QString &folder);

    // The image bytes that copying or viewing reads without the network: a file inside `folder`
    // (a fresh capture), else Base64 text by base64Payload.
    static std::optional<QByteArray> localBytes(const QString &text, const QString &folder);

    // The address to fetch for display data that names a remote image: a text beginning "http"
    // as it is, or a path beginning "/" on the service (`apiBaseUrl` followed by the path) unless
    // it is local. Nothing for any other text or an invalid address.
    static std::optional<QUrl> remoteUrl(const QString &text, const QString &apiBaseUrl,
                                         const QString &folder);

    // A key that names the whole of `text`: its SHA-256, so two different display texts never
    // share a cached picture. Linear in the text's length; callers that ask often keep it.
    static QByteArray digest(QStringView text);
};
