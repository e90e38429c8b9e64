#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <functional>

// Diagnostics: one UTF-8 line on standard output per call, flushed at once.
//
//   zlog(u"AppDelegate", u"startApp - Step 1: starting clipboard watcher"_s)
//   -> "⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher"
//
// Standard output carries only the application's established lines, with their fifteen tags, so
// whatever reads it sees one fixed set of lines. Every other note (keyring, package checks, X11
// specifics) goes to standard error through the categories below, one per component:
//
//   qCWarning(lcAuth).noquote() << u"Could not read the session token from the keyring: "_s + why;
//
// QT_LOGGING_RULES switches them ("zelmio.auth.warning=false", "zelmio.*.info=false").
//
// Never pass the session token, a password or clipboard contents in full.
namespace Log {

// The mark that opens most lines: U+26A1 HIGH VOLTAGE SIGN + U+FE0F VARIATION SELECTOR-16.
inline constexpr char16_t kMark[] = u"\u26A1\uFE0F";

using Sink = std::function<void(const QString &line)>;

// Writes one line exactly as given (lines that carry neither the mark nor a tag).
void line(const QString &text);

// "[Tag] text", without the mark.
void tagged(QStringView tag, const QString &text);

// `text` (an id, an event's kind: text from outside) with its control, format and
// bidirectional characters written as \u{XXXX}, so it can neither break a line nor reorder it.
QString escaped(QStringView text);

// Replaces standard output by `sink` (tests read the lines); an empty sink restores stdout.
void setSink(Sink sink);

} // namespace Log

// "⚡️ [Tag] text".
void zlog(QStringView tag, const QString &text);

Q_DECLARE_LOGGING_CATEGORY(lcApp)           // "zelmio.app": launch, the single-instance socket
Q_DECLARE_LOGGING_CATEGORY(lcAuth)          // "zelmio.auth": session token, keyring, browser sign-in
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)        // "zelmio.update": installer packages and their signatures
Q_DECLARE_LOGGING_CATEGORY(lcAccessibility) // "zelmio.accessibility": the paste keystroke's XTEST
Q_DECLARE_LOGGING_CATEGORY(lcCardImage)     // "zelmio.cardimage": the history cards' pictures
Q_DECLARE_LOGGING_CATEGORY(lcImageCache)    // "zelmio.imagecache": the full-size image cache's own notes
Q_DECLARE_LOGGING_CATEGORY(lcMainVM)        // "zelmio.mainvm": the main view model's own notes
Q_DECLARE_LOGGING_CATEGORY(lcSearch)        // "zelmio.search": the search window's own notes
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)     // "zelmio.clipboard": answers to other clients' clipboard requests
Q_DECLARE_LOGGING_CATEGORY(lcFiles)         // "zelmio.files": local files that could not be written or read
Q_DECLARE_LOGGING_CATEGORY(lcWayland)       // "zelmio.wayland": our own compositor connection and its clipboard
