/*
 * Takes the sign-in token from the browser's callback address by hand-splitting the raw text, with
 * no normalisation. tokenFrom refuses over-long text, then needs scheme "zelmio", host "oauth",
 * path "/callback" and a query. Only the first "token" item is read, and its value must be
 * non-empty visible ASCII. loggableForm keeps only what comes before the query or fragment.
 */
#include "app/OAuthCallback.h"

#include <QUrl>

namespace {

// Longer texts are not callback addresses; refusing them keeps parsing cheap.
constexpr qsizetype kMaxCallbackLength = 8192;

struct RawParts
{
    QString scheme;
    QString host;
    QString path;
    std::optional<QString> query;
};

// Splits "scheme://authority/path?query#fragment" without normalising anything.
std::optional<RawParts> split(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    // A missing "://" gives -1 and an empty scheme gives 0; both are refused.
    if (schemeEnd <= 0)
        return std::nullopt;
    RawParts parts;
    parts.scheme = text.left(schemeEnd);

    QString rest = text.mid(schemeEnd + 3);
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        parts.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    parts.path = slash >= 0 ? rest.mid(slash) : QString();
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0)
        authority.truncate(colon);
    parts.host = authority;
    return parts;
}

std::optional<QString> firstQueryValue(const QString &query, QStringView name)
{
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Item names are percent-decoded before comparing, so "tok%65n=a" counts as "token".
        const QString itemName = QUrl::fromPercentEncoding((equals >= 0 ? item.left(equals) : item).toUtf8());
        if (itemName != name)
            continue;
        if (equals < 0)
            return std::nullopt; // "token" without "=" has no value
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

bool isVisibleAscii(const QString &text)
{
    // Only codes 0x21 to 0x7E pass, so a decoded space or any non-ASCII character is refused.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

} // namespace

namespace OAuthCallback {

std::optional<QString> tokenFrom(const QString &rawUrl)
{
    if (rawUrl.size() > kMaxCallbackLength)
        return std::nullopt;
    const auto parts = split(rawUrl);
    if (!parts || parts->scheme != QLatin1String("zelmio") || parts->host != QLatin1String("oauth")
        || parts->path != QLatin1String("/callback") || !parts->query)
        return std::nullopt;
    // For "a=1&token=b%20c" the value decodes to "b c" and is then refused for its space.
    auto token = firstQueryValue(*parts->query, u"token");
    // An empty token, or one that could not travel in a header, is no sign-in at all.
    if (!token || token->isEmpty() || !isVisibleAscii(*token))
        return std::nullopt;
    return token;
}

QString loggableForm(const QString &rawUrl)
{
    qsizetype end = rawUrl.size();
    for (QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rawUrl.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    // The result is capped at 512 characters. The token sits after "?", so it never reaches this
    // output.
    return rawUrl.left(std::min<qsizetype>(end, 512));
}

} // namespace OAuthCallback
