/*
 * Builds one local day of per-minute consumption. It sums each appliance's continuous load and
 * programmes, keeps the metered appliances' own series, and then adds a wandering base load and
 * lights that depend on the sun and a seeded draw.
 */
#include "household.h"
#include "seededrandom.h"

#include <cmath>

Household::Household(const QString &name, quint64 seed, double baseWatts)
    : m_name(name)
    , m_seed(seed)
    , m_baseWatts(baseWatts)
{ }

void Household::addAppliance(const Appliance &appliance, bool metered)
{
    // m_appliances and m_metered are parallel vectors, so index i refers to the same appliance in
    // both.
    m_appliances.append(appliance);
    m_metered.append(metered);
}

// These names come in the same order as the series in Day::metered, which EnergySite places after
// the grid meter and the inverter.
QStringList Household::meteredAppliances() const
{
    QStringList names;
    for (int i = 0; i < m_appliances.size(); ++i) {
        if (m_metered.at(i))
            names.append(m_appliances.at(i).name());
    }
    return names;
}

Household::Day Household::day(const QDate &localDate, qint64 firstMinute, int minuteCount,
                              int previousDayMinutes, const SolarPlant &sun) const
{
    Day day;
    day.consumption.fill(0.0, minuteCount);
    for (int i = 0; i < m_appliances.size(); ++i) {
        const Appliance &appliance = m_appliances.at(i);
        QVector<double> power(minuteCount, 0.0);
        appliance.addContinuous(power, firstMinute);
        // The previous date's programmes are placed from minute −previousDayMinutes, which is that
        // day's midnight measured against this day.
        appliance.addProgrammes(power, -previousDayMinutes, localDate.addDays(-1), m_seed, m_name);
        appliance.addProgrammes(power, 0, localDate, m_seed, m_name);
        for (int minute = 0; minute < minuteCount; ++minute)
            day.consumption[minute] += power.at(minute);
        // A metered series holds only its appliance, without the base load or lights.
        if (m_metered.at(i))
            day.metered.append(power);
    }

    // The unmetered rest wanders slowly around the base load; the lights are
    // on in the morning and evening hours while the sun is down.
    SeededRandom random(m_seed, m_name + QStringLiteral("/base"), localDate.toJulianDay());
    const double lightWatts = random.uniform(120.0, 220.0);
    // Lights go out between minute 1350 (22:30) and 1425 (23:45).
    const double lightsOut = random.uniform(22.5 * 60, 23.75 * 60);
    double wander = 0.0;
    for (int minute = 0; minute < minuteCount; ++minute) {
        // Each minute keeps 98% of the previous wander and adds fresh noise, so the base load
        // drifts instead of jumping.
        wander = 0.98 * wander + random.normal(0.0, 4.0);
        double power = m_baseWatts + wander;
        const bool dark = sun.sunElevationSine((firstMinute + minute) * 60000) < 0.05;
        const bool awake
            = (minute >= 6 * 60 && minute < 8 * 60) || (minute >= 16 * 60 && minute < lightsOut);
        if (dark && awake)
            power += lightWatts;
        // Clamping at zero keeps a negative wander from producing negative consumption.
        day.consumption[minute] += std::max(0.0, power);
    }
    return day;
}
