/*
 * Turns a household, a solar plant and seeded cloud cover into per-minute mean powers over a span
 * of minutes. powers() walks the local days that cover the span. For each day it asks the
 * household for its consumption and combines it with the plant output, using a clear-sky index
 * looked up by UTC minute. It then fills the consumption, production and per-thing series.
 */
#include "energysite.h"

namespace {

constexpr qint64 minuteMs = 60000;
constexpr qint64 dayMs = 86400000;
constexpr qint64 unixEpochJulianDay = 2440588;

} // namespace

EnergySite::EnergySite(const QString &name, const Household &household,
                       const SolarPlant::Setup &plant, quint64 weatherSeed,
                       const QTimeZone &timeZone)
    : m_name(name)
    , m_household(household)
    , m_plant(plant)
    , m_clouds(weatherSeed)
    , m_timeZone(timeZone)
{ }

QString EnergySite::name() const
{
    return m_name;
}

QStringList EnergySite::thingNames() const
{
    return QStringList {QStringLiteral("Grid meter"), QStringLiteral("Inverter")}
    + m_household.meteredAppliances();
}

qint64 EnergySite::localMidnight(const QDate &date) const
{
    return QDateTime(date, QTime(0, 0), m_timeZone).toMSecsSinceEpoch();
}

EnergySite::Powers EnergySite::powers(qint64 firstMinuteEnd, qint64 lastMinuteEnd)
{
    // The count includes both ends. For example, minute ends at 12:01 and 12:05 give 4 + 1 = 5
    // minutes.
    const int count = static_cast<int>((lastMinuteEnd - firstMinuteEnd) / minuteMs) + 1;
    const qint64 firstStart = firstMinuteEnd - minuteMs;
    Powers powers;
    powers.firstMinuteEnd = firstMinuteEnd;
    powers.consumption.fill(0.0, count);
    powers.production.fill(0.0, count);
    powers.things.fill(QVector<double>(count, 0.0), thingNames().size());

    // Each local day is generated whole, from the day holding the first minute's start until a
    // midnight reaches the end of the span. Minutes outside the span are skipped below.
    QDate date = QDateTime::fromMSecsSinceEpoch(firstStart, m_timeZone).date();
    for (qint64 midnight = localMidnight(date); midnight < firstStart + count * minuteMs;
         date = date.addDays(1), midnight = localMidnight(date)) {
        // Counting from one midnight to the next gives 1380 or 1500 minutes on clock-change days
        // instead of 1440.
        const int minuteCount
            = static_cast<int>((localMidnight(date.addDays(1)) - midnight) / minuteMs);
        const int previousDayMinutes
            = static_cast<int>((midnight - localMidnight(date.addDays(-1))) / minuteMs);
        // midnight / minuteMs is the day's first minute counted from the epoch.
        const Household::Day day
            = m_household.day(date, midnight / minuteMs, minuteCount, previousDayMinutes, m_plant);
        for (int minute = 0; minute < minuteCount; ++minute) {
            const qint64 start = midnight + minute * minuteMs;
            const qint64 index = (start - firstStart) / minuteMs;
            if (index < 0 || index >= count)
                continue;

            // Integer division picks the UTC date, and start % dayMs / minuteMs picks its minute.
            // For example, 13:45 UTC gives 825.
            const QDate utcDate = QDate::fromJulianDay(unixEpochJulianDay + start / dayMs);
            const double clearSkyIndex
                = m_clouds.clearSkyIndex(utcDate).at(static_cast<int>(start % dayMs / minuteMs));
            // The mean over the minute is taken at its middle.
            const double production = -m_plant.power(start + minuteMs / 2, clearSkyIndex);
            const double consumption = day.consumption.at(minute);
            powers.consumption[index] = consumption;
            powers.production[index] = production;
            // The grid meter nets consumption against the negative production. For example, 300 W
            // and −500 W give −200 W, which is export.
            powers.things[0][index] = consumption + production;
            powers.things[1][index] = production;
            // Metered appliances start at index 2, in the order of thingNames().
            for (int thing = 0; thing < day.metered.size(); ++thing)
                powers.things[2 + thing][index] = day.metered.at(thing).at(minute);
        }
    }
    return powers;
}
