/*
 * Keeps the five sort-order titles in one function-local static list, built on the first call and
 * shared by reference afterwards.
 */
#include "app/chrome/SortOrderTitles.h"

const QStringList& sortOrderTitles()
{
    static const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Date Last Opened"),
                                       QStringLiteral("Date Modified"), QStringLiteral("Kind"),
                                       QStringLiteral("Starred")};
    return titles;
}
