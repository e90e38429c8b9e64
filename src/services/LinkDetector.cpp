#include "services/LinkDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// Bare host names count as links only under a well-known top-level domain, so file names such
// as "main.cpp" or "notes.txt" stay text.
bool isKnownTopLevelDomain(const QString &tld)
{
    static const QSet<QString> known = {
        QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org"), QStringLiteral("edu"),
        QStringLiteral("gov"), QStringLiteral("mil"), QStringLiteral("int"), QStringLiteral("info"),
        QStringLiteral("biz"), QStringLiteral("io"), QStringLiteral("dev"), QStringLiteral("app"),
        QStringLiteral("co"), QStringLiteral("me"), QStringLiteral("ai"), QStringLiteral("tv"),
        QStringLiteral("us"), QStringLiteral("uk"), QStringLiteral("de"), QStringLiteral("fr"),
        QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("nl"), QStringLiteral("eu"),
        QStringLiteral("ch"), QStringLiteral("at"), QStringLiteral("se"), QStringLiteral("no"),
        QStringLiteral("fi"), QStringLiteral("dk"), QStringLiteral("pl"), QStringLiteral("ru"),
        QStringLiteral("jp"), QStringLiteral("cn"), QStringLiteral("kr"), QStringLiteral("tw"),
        QStringLiteral("hk"), QStringLiteral("in"), QStringLiteral("au"), QStringLiteral("nz"),
        QStringLiteral("ca"), QStringLiteral("br"), QStringLiteral("mx"), QStringLiteral("ar"),
    };
    // Compared in lower case, so "COM" matches "com".
    return known.contains(tld.toLower());
}

bool hasUnbalancedClosingParenthesis(const QString &text)
{
    // Example: "example.com/wiki/Foo_(bar)" has one of each and stays a link; "example.com)" has
    // more closing than opening, so the text is not taken as a link.
    return text.endsWith(QLatin1Char(')')) && text.count(QLatin1Char('(')) < text.count(QLatin1Char(')'));
}

bool isSchemeLink(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:https?|ftp)://[^/?#]+(?:[/?#].*)?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The pattern checks the scheme and that some authority follows; strict QUrl parsing then
    // rejects what the pattern lets through, and a URL whose host comes out empty.
    if (!pattern.match(text).hasMatch())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool isEmailAddress(const QString &text)
{
    // An optional "mailto:" prefix is allowed; the domain needs at least one dot and a final label
    // of 2 to 63 letters, so "a@b" is text.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:mailto:)?[A-Za-z0-9._%+-]+@(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,63}$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

bool isBareHostLink(const QString &text)
{
    // Capture 1 is every label with its dot, capture 2 the final label; a port and a path, query
    // or fragment may follow.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^((?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+)([A-Za-z]{2,63})(?::\d{1,5})?(?:[/?#].*)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    return match.captured(1).startsWith(QLatin1String("www."), Qt::CaseInsensitive)
           || isKnownTopLevelDomain(match.captured(2));
}

} // namespace

namespace LinkDetector {

bool isWholeLink(const QString &trimmedText)
{
    // Empty text is never a link.
    if (trimmedText.isEmpty())
        return false;
    for (const QChar c : trimmedText) {
        if (c.isSpace())
            return false; // two links, or a link among words
    }
    static const QString trailingPunctuation = QStringLiteral(".,;:!?'\"");
    // A text ending in one of these characters counts as text, not as a link with the mark cut
    // off.
    if (trailingPunctuation.contains(trimmedText.back()) || hasUnbalancedClosingParenthesis(trimmedText))
        return false;
    return isSchemeLink(trimmedText) || isEmailAddress(trimmedText) || isBareHostLink(trimmedText);
}

} // namespace LinkDetector
