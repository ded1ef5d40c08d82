#ifndef SCORECACHEREADER_H
#define SCORECACHEREADER_H

#include "scoreentries.h"

#include <QVector>

class QSettings;

// Reads one provider's price list from the score cache as the file holds it.
// The file may be damaged or edited by hand: its size entry only bounds which
// elements count (a hand may leave elements beyond it), so a false size costs
// nothing, and an element that is no usable price slot is left out, so that
// the weighting only ever sees real prices. A slot's start and end read as the
// instants stored (in UTC, or in local time as earlier versions stored them),
// given as the local clock's date and time with the UTC offset then in force.
class ScoreCacheReader
{
public:
    ScoreCacheReader(QSettings *cache, const QString &arrayName);

    // The usable slots, in the order of the file.
    ScoreEntries entries() const;
    // The number of slots the array's size entry claims.
    int claimedCount() const;
    // The elements the file holds within that size.
    int heldCount() const;
    // Held elements without a valid start or end, with an end not after the
    // start, or without a finite price.
    int skippedCount() const;

private:
    static QVector<int> heldIndexes(const QSettings &cache, int claimedCount);
    static bool readEntry(const QSettings &cache, ScoreEntry *entry);

    ScoreEntries m_entries;
    int m_claimedCount = 0;
    int m_heldCount = 0;
};

#endif // SCORECACHEREADER_H
