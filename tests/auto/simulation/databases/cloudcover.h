#ifndef CLOUDCOVER_H
#define CLOUDCOVER_H

#include <QDate>
#include <QVector>

// Seeded weather: for each UTC day a clear, changeable or overcast sky, as
// the clear-sky index of every minute (1 = cloudless).
class CloudCover
{
public:
    explicit CloudCover(quint64 seed);

    // 1440 values, one per minute of the UTC day.
    const QVector<double> &clearSkyIndex(const QDate &utcDate);

private:
    QVector<double> generateDay(const QDate &utcDate) const;

    quint64 m_seed;
    QDate m_cachedDate;
    QVector<double> m_cachedDay;
};

#endif // CLOUDCOVER_H
