#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The short age of an item, as the card's chip and the search results show it, in the words of
// the user's locale (ICU's relative date formatter, short style): "5 min. ago", "2 hr. ago",
// "3 days ago", "in 5 min." in English, "vor 5 Min." in German. Always computed against the
// moment of drawing, which the caller passes in (tests give a fixed clock).
struct RelativeAge final
{
    static QString text(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());
};
