/*
 * Queries and orders a list of price intervals. Lookups scan in list order, so the first match
 * wins where intervals overlap, and both sorts rearrange the list in place.
 */
#include "scoreentries.h"
#include "gadgetlist.h"
#include "listdebug.h"

#include <algorithm>

ScoreEntries::ScoreEntries(const QList<ScoreEntry> &other)
    : QList<ScoreEntry>(other)
{ }

QVariant ScoreEntries::get(int index) const
{
    return gadgetListGet(*this, index);
}

void ScoreEntries::put(const QVariant &variant)
{
    gadgetListPut(*this, variant);
}

int ScoreEntries::availableFutureSchedules(const QDateTime &dateTime) const
{
    // An entry that ends exactly at dateTime no longer counts as future.
    return static_cast<int>(std::count_if(begin(), end(), [&dateTime](const ScoreEntry &entry) {
        return entry.endDateTime() > dateTime;
    }));
}

ScoreEntry ScoreEntries::scoreEntryAt(const QDateTime &dateTime) const
{
    for (const ScoreEntry &entry : *this) {
        if (entry.contains(dateTime))
            return entry;
    }
    // When no entry contains the time, the result is a default entry, whose isNull() is true.
    return ScoreEntry();
}

bool ScoreEntries::coversDateTime(const QDateTime &dateTime) const
{
    // Unlike scoreEntryAt(), the end of an entry counts as covered.
    return std::any_of(begin(), end(), [&dateTime](const ScoreEntry &entry) {
        return entry.startDateTime() <= dateTime && entry.endDateTime() >= dateTime;
    });
}

void ScoreEntries::sortByWeighting()
{
    // Highest weighting first. std::sort is not stable, so entries of equal weighting keep no
    // particular order.
    std::sort(begin(), end(), [](const ScoreEntry &a, const ScoreEntry &b) {
        return a.weighting() > b.weighting();
    });
}

void ScoreEntries::sortByStartDateTime()
{
    std::sort(begin(), end(), [](const ScoreEntry &a, const ScoreEntry &b) {
        return a.startDateTime() < b.startDateTime();
    });
}

QDebug operator<<(QDebug debug, const ScoreEntries &scoreEntries)
{
    return writeIndexedList(debug, "ScoreEntries", scoreEntries);
}
