/*
 * Declares a list of score entries that Qt's meta-object system can count, read and fill, plus
 * lookups by time and two sorts.
 */
#ifndef SCOREENTRIES_H
#define SCOREENTRIES_H

#include "scoreentry.h"

#include <QList>
#include <QVariant>

class ScoreEntries : public QList<ScoreEntry>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    ScoreEntries() = default;
    ScoreEntries(const QList<ScoreEntry> &other);

    // Exposed as invokables so that callers outside C++ can reach entries by index and pass them
    // as QVariants.
    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void put(const QVariant &variant);

    int availableFutureSchedules(const QDateTime &dateTime) const;
    ScoreEntry scoreEntryAt(const QDateTime &dateTime) const;
    bool coversDateTime(const QDateTime &dateTime) const;

    void sortByWeighting();
    void sortByStartDateTime();
};

Q_DECLARE_METATYPE(ScoreEntries)

QDebug operator<<(QDebug debug, const ScoreEntries &scoreEntries);

#endif // SCOREENTRIES_H
