#ifndef SEEDEDRANDOM_H
#define SEEDEDRANDOM_H

#include <QString>
#include <QtGlobal>

// A small deterministic generator (splitmix64). Its streams are keyed by
// names and numbers, so that a day of one appliance always draws the same
// values, whichever span of days is generated around it.
class SeededRandom
{
public:
    SeededRandom(quint64 seed, const QString &stream, qint64 index);

    double uniform();
    double uniform(double from, double to);
    double normal(double mean, double deviation);
    double exponential(double mean);
    bool chance(double probability);

private:
    quint64 next();

    quint64 m_state;
};

#endif // SEEDEDRANDOM_H
