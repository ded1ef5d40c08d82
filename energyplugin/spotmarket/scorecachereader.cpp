/*
 * Reads one provider's array by walking its groups rather than through QSettings's array API, so
 * elements outside the claimed size and damaged elements can be told apart and counted. The
 * constructor does all the reading; the getters only report its results.
 */
#include "scorecachereader.h"
#include "scorecachekeys.h"

#include <tevra/localtime.h>

#include <QSettings>
#include <QtMath>

#include <algorithm>

ScoreCacheReader::ScoreCacheReader(QSettings *cache, const QString &arrayName)
{
    cache->beginGroup(arrayName);
    // A negative or non-numeric size counts as 0, so no element is read.
    m_claimedCount = qMax(0, cache->value(ScoreCacheKeys::size).toInt());
    const QVector<int> indexes = heldIndexes(*cache, m_claimedCount);
    m_heldCount = indexes.count();
    for (int index : indexes) {
        cache->beginGroup(QString::number(index));
        ScoreEntry entry;
        if (readEntry(*cache, &entry))
            m_entries.append(entry);
        cache->endGroup();
    }
    cache->endGroup();
}

ScoreEntries ScoreCacheReader::entries() const
{
    return m_entries;
}

int ScoreCacheReader::claimedCount() const
{
    return m_claimedCount;
}

int ScoreCacheReader::heldCount() const
{
    return m_heldCount;
}

int ScoreCacheReader::skippedCount() const
{
    // The held elements readEntry rejected: 5 held of which 4 are usable gives 1.
    return m_heldCount - m_entries.count();
}

// QSettings numbers an array's elements from 1 in the keys of the file; other
// groups a hand may have added there are no elements.
QVector<int> ScoreCacheReader::heldIndexes(const QSettings &cache, int claimedCount)
{
    QVector<int> indexes;
    const QStringList groups = cache.childGroups();
    for (const QString &group : groups) {
        const int index = group.toInt();
        // The string comparison rejects names like "01" that toInt still reads as a number. For
        // example, size 3 with groups "1", "3", "7" and "x" keeps 1 and 3, so heldCount is 2.
        if (index >= 1 && index <= claimedCount && group == QString::number(index))
            indexes.append(index);
    }
    // Sorted numerically so the entries follow the array's numbering, whatever order childGroups
    // returns the names in.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

bool ScoreCacheReader::readEntry(const QSettings &cache, ScoreEntry *entry)
{
    const QDateTime start = cache.value(ScoreCacheKeys::startDateTime).toDateTime();
    const QDateTime end = cache.value(ScoreCacheKeys::endDateTime).toDateTime();
    bool isNumber = false;
    const double value = cache.value(ScoreCacheKeys::value).toDouble(&isNumber);
    // Rejects NaN, infinities, unparsable numbers and slots of zero or negative length.
    if (!start.isValid() || !end.isValid() || end <= start || !isNumber || !qIsFinite(value))
        return false;
    // The days of the price list are the local clock's.
    entry->setStartDateTime(LocalTime::of(start));
    entry->setEndDateTime(LocalTime::of(end));
    entry->setValue(value);
    return true;
}
