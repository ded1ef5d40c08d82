/*
 * Implements value semantics for a price interval. Equality, hashing and debug output all use the
 * same four fields, so equal entries hash alike.
 */
#include "scoreentry.h"

#include <QHash>

double ScoreEntry::value() const
{
    return m_value;
}

void ScoreEntry::setValue(double value)
{
    m_value = value;
}

float ScoreEntry::weighting() const
{
    return m_weighting;
}

void ScoreEntry::setWeighting(float weighting)
{
    m_weighting = weighting;
}

bool ScoreEntry::isNull() const
{
    // An entry is null only when all four fields are at their defaults; one with its times set but
    // a weighting of 0 is not null.
    return startDateTime().isNull() && endDateTime().isNull() && m_value == 0.0
        && m_weighting == 0.0f;
}

bool ScoreEntry::operator==(const ScoreEntry &other) const
{
    return TimeFrame::operator==(other) && m_value == other.value()
        && m_weighting == other.weighting();
}

bool ScoreEntry::operator!=(const ScoreEntry &other) const
{
    return !(*this == other);
}

static void combineHash(uint &hash, uint value)
{
    // Mixes shifted copies of the running hash into each step, so the order in which fields are
    // combined changes the result.
    hash ^= value + 0x9e3779b9u + (hash << 6) + (hash >> 2);
}

uint qHash(const ScoreEntry &scoreEntry, uint seed)
{
    uint hash = seed;
    // The inner hashes take seed 0; the caller's seed enters only as the starting value.
    combineHash(hash, qHash(scoreEntry.startDateTime(), 0));
    combineHash(hash, qHash(scoreEntry.endDateTime(), 0));
    combineHash(hash, qHash(scoreEntry.value(), 0));
    combineHash(hash, qHash(scoreEntry.weighting(), 0));
    return hash;
}

QDebug operator<<(QDebug debug, const ScoreEntry &scoreEntry)
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    QDebugStateSaver saver(debug);
    debug.nospace() << "ScoreEntry(" << scoreEntry.startDateTime().toString(format) << " - "
                    << scoreEntry.endDateTime().toString(format) << ", " << scoreEntry.weighting()
                    << " | " << scoreEntry.value() << ")";
    return debug;
}
