/*
 * Generates a seeded clear-sky index per minute for each UTC day, caching only the last day asked
 * for. Each day is clear, overcast or changeable, with the odds shifting with the season. The
 * chosen pattern is laid over a hazy base and then smoothed over three minutes.
 */
#include "cloudcover.h"
#include "seededrandom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int minutesPerDay = 1440;

// Lays cloud passages over the day: stretches of open sky alternating with
// clouds of the given depth.
void addPassages(QVector<double> &day, SeededRandom &random, double meanOpenMinutes,
                 double meanCloudMinutes, double minimumIndex, double maximumIndex)
{
    // Each cloud lasts at least one minute, so the loop always advances and ends. std::min lets a
    // cloud only darken the sky, never brighten it past the haze.
    double minute = random.exponential(meanOpenMinutes);
    while (minute < minutesPerDay) {
        const int length = 1 + static_cast<int>(random.exponential(meanCloudMinutes));
        const double index = random.uniform(minimumIndex, maximumIndex);
        for (int i = static_cast<int>(minute); i < std::min(minutesPerDay, int(minute) + length);
             ++i)
            day[i] = std::min(day[i], index);
        minute += length + random.exponential(meanOpenMinutes);
    }
}

} // namespace

CloudCover::CloudCover(quint64 seed)
    : m_seed(seed)
{ }

const QVector<double> &CloudCover::clearSkyIndex(const QDate &utcDate)
{
    // Asking for two dates in turn regenerates each time. The reference returned earlier then
    // shows the newly generated day.
    if (utcDate != m_cachedDate) {
        m_cachedDay = generateDay(utcDate);
        m_cachedDate = utcDate;
    }
    return m_cachedDay;
}

QVector<double> CloudCover::generateDay(const QDate &utcDate) const
{
    SeededRandom random(m_seed, QStringLiteral("weather"), utcDate.toJulianDay());
    // 1 at midsummer, -1 at midwinter: summers are clearer here.
    const double season = std::cos(2.0 * M_PI * (utcDate.dayOfYear() - 172) / 365.0);
    // At midsummer, season is 1, so clear is 0.35, overcast 0.15 and changeable the remaining 0.5.
    // At midwinter, season is -1, giving 0.15, 0.45 and 0.4.
    const double clearProbability = 0.25 + 0.10 * season;
    const double overcastProbability = 0.30 - 0.15 * season;

    const double haze = random.uniform(0.85, 0.97);
    QVector<double> day(minutesPerDay, haze);
    const double kind = random.uniform();
    if (kind < clearProbability) {
        addPassages(day, random, 180.0, 5.0, 0.7, 0.9);
    } else if (kind < clearProbability + overcastProbability) {
        // A low, slowly changing deck with a few breaks.
        double index = random.uniform(0.15, 0.4);
        for (double &value : day) {
            // A random walk kept between 0.1 and 0.5.
            index = std::clamp(index + random.normal(0.0, 0.01), 0.1, 0.5);
            value = index;
        }
        double minute = random.exponential(240.0);
        while (minute < minutesPerDay) {
            const int length = 5 + static_cast<int>(random.exponential(10.0));
            for (int i = int(minute); i < std::min(minutesPerDay, int(minute) + length); ++i)
                day[i] = random.uniform(0.6, 0.9);
            minute += length + random.exponential(240.0);
        }
    } else {
        // Changeable: passing cumulus.
        const double openMinutes = random.uniform(15.0, 45.0);
        addPassages(day, random, openMinutes, random.uniform(5.0, 15.0), 0.2, 0.6);
    }

    // Cloud edges pass within minutes, not at once.
    QVector<double> smoothed(minutesPerDay);
    for (int i = 0; i < minutesPerDay; ++i) {
        // A three-minute mean; at either end of the day only two values exist, so index 0 averages
        // minutes 0 and 1.
        const int from = std::max(0, i - 1);
        const int to = std::min(minutesPerDay - 1, i + 1);
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += day[j];
        smoothed[i] = sum / (to - from + 1);
    }
    return smoothed;
}
