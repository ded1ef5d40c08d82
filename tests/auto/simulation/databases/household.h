#ifndef HOUSEHOLD_H
#define HOUSEHOLD_H

#include "appliance.h"
#include "solarplant.h"

#include <QStringList>

// The consumers of one home: its appliances, some of them metered as things
// of their own, an unmetered base load and the lights after dusk.
class Household
{
public:
    struct Day
    {
        QVector<double> consumption; // W per minute, all consumers
        QVector<QVector<double>> metered; // W per minute of each metered appliance
    };

    Household(const QString &name, quint64 seed, double baseWatts);

    void addAppliance(const Appliance &appliance, bool metered);
    QStringList meteredAppliances() const;

    // The minutes of one local day: minute 0 begins at local midnight,
    // firstMinute minutes after the epoch; the day before holds
    // previousDayMinutes minutes. Lights follow the sun at the given plant.
    Day day(const QDate &localDate, qint64 firstMinute, int minuteCount, int previousDayMinutes,
            const SolarPlant &sun) const;

private:
    QString m_name;
    quint64 m_seed;
    double m_baseWatts;
    QVector<Appliance> m_appliances;
    QVector<bool> m_metered;
};

#endif // HOUSEHOLD_H
