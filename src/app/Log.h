#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Diagnostics: one UTF-8 line on standard output per call, flushed at once.
//
//   zlog(u"AppDelegate", u"startApp - Step 1: starting clipboard watcher"_s)
//   -> "⚡️ [AppDelegate] startApp - Step 1: starting clipboard watcher"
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
