#ifndef SCOREENTRY_H
#define SCOREENTRY_H

#include "timeframe.h"

#include <QObject>

// One price interval of the day-ahead market: its time frame, the price as the
// provider delivers it and its weighting within its day (1.0 cheapest, 0.0 dearest).
class ScoreEntry : public TimeFrame
{
    Q_GADGET
    Q_PROPERTY(QDateTime startDateTime READ startDateTime WRITE setStartDateTime)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime)
    // Published as float: a price passing through the control interfaces keeps float precision.
    Q_PROPERTY(float value READ value WRITE setValue)
    Q_PROPERTY(float weighting READ weighting WRITE setWeighting)

public:
    ScoreEntry() = default;

    double value() const;
    void setValue(double value);

    float weighting() const;
    void setWeighting(float weighting);

    bool isNull() const;

    bool operator==(const ScoreEntry &other) const;
    bool operator!=(const ScoreEntry &other) const;

private:
    double m_value = 0.0;
    float m_weighting = 0.0f;
};

Q_DECLARE_METATYPE(ScoreEntry)

uint qHash(const ScoreEntry &scoreEntry, uint seed);

QDebug operator<<(QDebug debug, const ScoreEntry &scoreEntry);

#endif // SCOREENTRY_H
