#pragma once

#include <QtGlobal>

#include <array>
#include <chrono>

// The clipboard forms a capture reads and the bounds of one read, shared by every backend that
// transfers the clipboard from another application.
namespace ClipboardForms {

// The mime type and value by which password managers mark what they copy.
inline constexpr const char *kSecretHint = "x-kde-passwordManagerHint";
inline constexpr const char *kSecretHintValue = "secret";

// Encoded image forms, the first one offered wins: PNG needs no conversion on our side.
inline constexpr std::array kImageForms = {"image/png", "image/jpeg", "image/bmp", "image/gif", "image/webp",
                                           "image/tiff"};

// Text forms, the first one offered wins. UTF8_STRING is the X clipboard's own form, which every
// toolkit fills with the text as it is; GTK converts the line ends of "text/plain" to CRLF.
// STRING is Latin-1.
inline constexpr const char *kLatin1Form = "STRING";
inline constexpr std::array kTextForms = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", kLatin1Form};

// A copied text larger than this is not captured (a line on standard error says so).
inline constexpr qsizetype kMaxTextBytes = qsizetype(16) << 20;
// Nor is an image whose encoded bytes are larger: the bound of the full-size originals.
inline constexpr qsizetype kMaxImageBytes = qsizetype(96) << 20;
// Of the forms an owner lists, only the first ones are looked at.
inline constexpr int kMaxListedForms = 1024;
// An owner that sends nothing for this long is given up on; the next copy is read as usual.
inline constexpr std::chrono::milliseconds kOwnerSilence{3000};

} // namespace ClipboardForms
