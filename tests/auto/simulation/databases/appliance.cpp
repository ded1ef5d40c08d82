/*
 * Turns one household appliance into per-minute watts added onto a caller's buffer. The builder
 * methods fill the standby draw, cycle and usages. addContinuous then adds the steady part, and
 * addProgrammes adds each usage that a seeded draw starts on a given local day.
 */
#include "appliance.h"
#include "seededrandom.h"

#include <cmath>

Appliance::Appliance(const QString &name, double standbyWatts)
    : m_name(name)
    , m_standbyWatts(standbyWatts)
{ }

Appliance &Appliance::withCycle(double watts, int onMinutes, int offMinutes)
{
    m_cycleWatts = watts;
    m_cycleOnMinutes = onMinutes;
    m_cycleOffMinutes = offMinutes;
    return *this;
}

Appliance &Appliance::withUsage(const Usage &usage)
{
    m_usages.append(usage);
    return *this;
}

QString Appliance::name() const
{
    return m_name;
}

void Appliance::addContinuous(QVector<double> &minutes, qint64 firstMinute) const
{
    // The cycle phase is taken from the absolute minute, so consecutive buffers join without a
    // jump. For example, a fridge with 14 on and 32 off has a period of 46, and any minute whose
    // count mod 46 is below 14 gets the cycle watts. With no cycle set, the period is 0 and only
    // standby is added.
    const int period = m_cycleOnMinutes + m_cycleOffMinutes;
    for (int i = 0; i < minutes.size(); ++i) {
        minutes[i] += m_standbyWatts;
        if (period > 0 && (firstMinute + i) % period < m_cycleOnMinutes)
            minutes[i] += m_cycleWatts;
    }
}

bool Appliance::usedOn(Days days, const QDate &date) const
{
    // Qt numbers Saturday 6 and Sunday 7. For EveryDay the result is true; for Weekends it is true
    // only on those days; for Weekdays it is (false == weekend), that is, true only on Monday to
    // Friday.
    const bool weekend = date.dayOfWeek() >= 6;
    return days == EveryDay || (days == Weekends) == weekend;
}

void Appliance::addProgrammes(QVector<double> &minutes, int offset, const QDate &localDate,
                              quint64 seed, const QString &household) const
{
    // The draws are seeded by household, appliance name and Julian day, so a given day's
    // programmes repeat from run to run.
    SeededRandom random(seed, household + QLatin1Char('/') + m_name, localDate.toJulianDay());
    for (const Usage &usage : m_usages) {
        // Draw for every window on every day, so that one window's outcome
        // does not shift the draws of the next.
        const bool used = random.chance(usage.probability);
        int minute
            = offset + static_cast<int>(random.uniform(usage.earliestStart, usage.latestStart));
        const double lengthFactor = random.uniform(0.85, 1.15);
        const double powerFactor = random.uniform(0.95, 1.05);
        const int dutyOffset = static_cast<int>(random.uniform(0.0, 5.0));
        if (!used || !usedOn(usage.days, localDate))
            continue;

        // minute is not reset between phases, so the phases run back to back from the drawn start.
        // Minutes outside the buffer are skipped but still advance the position.
        for (const Phase &phase : usage.phases) {
            const int length
                = std::max(1, static_cast<int>(std::lround(phase.minutes * lengthFactor)));
            // Duty is rounded to whole minutes of each five. For example, 0.6 gives 3 on-minutes,
            // and dutyOffset shifts where in the five they fall.
            const int onMinutes = static_cast<int>(std::lround(phase.duty * 5.0));
            for (int i = 0; i < length; ++i, ++minute) {
                if (minute < 0 || minute >= minutes.size())
                    continue;
                if ((i + dutyOffset) % 5 < onMinutes)
                    minutes[minute] += phase.watts * powerFactor;
            }
        }
    }
}
