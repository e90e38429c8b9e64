/*
 * Counts grapheme clusters by stepping a boundary finder to the end of the text; each boundary
 * after the start counts as one cluster.
 */
#include "models/GraphemeCount.h"

#include <QTextBoundaryFinder>

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
