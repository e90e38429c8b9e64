#pragma once

#include <QDateTime>
#include <QString>

// The short age of an item, as the card's chip and the search results show it: "5 min. ago",
// "2 hr. ago", "3 days ago", "in 5 min." for a date ahead of the clock. Always computed against
// the moment of drawing, which the caller passes in (tests give a fixed clock).
struct RelativeAge final
{
    static QString text(const QDateTime &date, const QDateTime &now);
};
