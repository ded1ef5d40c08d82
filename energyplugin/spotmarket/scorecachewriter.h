#ifndef SCORECACHEWRITER_H
#define SCORECACHEWRITER_H

#include "scoreentries.h"

#include <QVariantMap>

class QSettings;

// Writes one provider's price list into the score cache whole. Afterwards the
// cache holds nothing but the providers' arrays: the provider's earlier array
// goes, so that no element of a longer list stays behind, and so does every key
// or group that is no provider's array (a hand's edit, or what QSettings made
// of a damaged file). Another provider's array, a group with a size entry,
// stays as it is. A slot's start and end are stored in UTC.
class ScoreCacheWriter
{
public:
    static void write(QSettings &cache, const QString &arrayName, const ScoreEntries &entries);

private:
    // The keys and values of the other providers' arrays, by full key.
    static QVariantMap otherArrays(QSettings &cache, const QString &arrayName);
};

#endif // SCORECACHEWRITER_H
