#ifndef ENERGYSITE_H
#define ENERGYSITE_H

#include "cloudcover.h"
#include "household.h"
#include "solarplant.h"

#include <QStringList>
#include <QTimeZone>

// A household with its photovoltaic plant behind one grid meter, under the
// seeded weather. It yields the mean power of every minute.
class EnergySite
{
public:
    struct Powers
    {
        qint64 firstMinuteEnd = 0; // ms since the epoch of the first minute's end
        QVector<double> consumption; // >= 0
        QVector<double> production; // <= 0
        // Per thing of thingNames(): grid meter (import positive), inverter
        // (negative) and the metered appliances.
        QVector<QVector<double>> things;
    };

    EnergySite(const QString &name, const Household &household, const SolarPlant::Setup &plant,
               quint64 weatherSeed, const QTimeZone &timeZone);

    QString name() const;
    QStringList thingNames() const;

    // The minutes whose ends lie from firstMinuteEnd to lastMinuteEnd, both
    // included, in ms since the epoch on whole minutes.
    Powers powers(qint64 firstMinuteEnd, qint64 lastMinuteEnd);

private:
    qint64 localMidnight(const QDate &date) const;

    QString m_name;
    Household m_household;
    SolarPlant m_plant;
    CloudCover m_clouds;
    QTimeZone m_timeZone;
};

#endif // ENERGYSITE_H
