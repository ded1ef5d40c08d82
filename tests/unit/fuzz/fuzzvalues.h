#ifndef FUZZVALUES_H
#define FUZZVALUES_H

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QVariant>

// A seeded source of hostile values: JSON values of every kind, integers at
// and beyond the edges of the common integer types, fractions, awkward texts
// and raw bytes. The same seed and stream name give the same sequence on every
// machine, so a failing input can be replayed.
class FuzzValues
{
public:
    FuzzValues(quint64 seed, const QByteArray &stream);

    int below(int bound);
    bool chance(int percent);
    template<typename T>
    const T &pick(const QList<T> &items)
    {
        return items.at(below(items.count()));
    }

    // Integers, most of them at the edges of int, uint, 16-bit ports and 2^53.
    QVariant integer();
    // Integral values in [minimum, maximum], edges preferred.
    qint64 integerIn(qint64 minimum, qint64 maximum);
    // Non-integral and extreme doubles.
    double fraction();
    QVariant number();
    QString text();
    QVariant anyValue(int depth = 0);
    // One line of bytes without a line feed, holding at least one non-space byte.
    QByteArray garbageLine();
    QByteArray garbageBytes(int maximumLength);

private:
    QRandomGenerator m_random;
};

#endif // FUZZVALUES_H
