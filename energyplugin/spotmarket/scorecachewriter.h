#ifndef SCORECACHEWRITER_H
#define SCORECACHEWRITER_H

#include "scoreentries.h"
#include "settingschange.h"

// The change that writes one provider's price list into the score cache
// whole, in the layout of a QSettings array. Afterwards the cache holds
// nothing but the providers' arrays: the provider's earlier array goes, so
// that no element of a longer list stays behind, and so does every key or
// group that is no provider's array (a hand's edit, or what QSettings made of
// a damaged file). Another provider's array, a group with a size entry, stays
// as it is. A slot's start and end are stored in UTC.
class ScoreCacheWriter
{
public:
    static SettingsChange change(const QString &arrayName, const ScoreEntries &entries);
};

#endif // SCORECACHEWRITER_H
