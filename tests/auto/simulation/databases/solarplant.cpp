/*
 * Models a fixed plant's AC output. sunPosition turns a UTC time and the setup's place into the
 * sun's elevation and azimuth. power passes these through a clear-sky irradiance model onto the
 * tilted modules, scales the result by the clear-sky index, derates it for cell temperature and
 * losses, and caps it at the inverter limit.
 */
#include "solarplant.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

constexpr double degree = M_PI / 180.0;
constexpr qint64 unixEpochJulianDay = 2440588;

} // namespace

SolarPlant::SolarPlant(const Setup &setup)
    : m_setup(setup)
{ }

SolarPlant::SunPosition SolarPlant::sunPosition(qint64 msecsSinceEpoch) const
{
    // Whole UTC days since the Unix epoch, offset by the epoch's Julian day, give the calendar
    // date and so its day of the year.
    const double dayOfYear
        = QDate::fromJulianDay(unixEpochJulianDay + msecsSinceEpoch / 86400000).dayOfYear();
    const double utcHours = msecsSinceEpoch % 86400000 / 3600000.0;

    const double declination = 23.44 * degree * std::sin(2.0 * M_PI * (284.0 + dayOfYear) / 365.0);
    const double b = 2.0 * M_PI * (dayOfYear - 81.0) / 364.0;
    const double equationOfTimeMinutes
        = 9.87 * std::sin(2.0 * b) - 7.53 * std::cos(b) - 1.5 * std::sin(b);
    // Solar time shifts UTC by one hour per 15 degrees of longitude, plus the equation of time; at
    // 15 degrees east, 11:00 UTC becomes about 12:00.
    const double solarHours = utcHours + m_setup.longitude / 15.0 + equationOfTimeMinutes / 60.0;
    const double hourAngle = 15.0 * degree * (solarHours - 12.0);
    const double latitude = m_setup.latitude * degree;

    SunPosition position;
    position.elevationSine = std::sin(latitude) * std::sin(declination)
        + std::cos(latitude) * std::cos(declination) * std::cos(hourAngle);
    // Clamped because rounding can push the squared sine just above 1.
    position.elevationCosine
        = std::sqrt(std::max(0.0, 1.0 - position.elevationSine * position.elevationSine));
    position.azimuth = std::atan2(std::sin(hourAngle),
                                  std::cos(hourAngle) * std::sin(latitude)
                                      - std::tan(declination) * std::cos(latitude));
    return position;
}

double SolarPlant::sunElevationSine(qint64 msecsSinceEpoch) const
{
    return sunPosition(msecsSinceEpoch).elevationSine;
}

double SolarPlant::power(qint64 msecsSinceEpoch, double clearSkyIndex) const
{
    const SunPosition sun = sunPosition(msecsSinceEpoch);
    // At or below the horizon the plant yields nothing.
    if (sun.elevationSine <= 0.0)
        return 0.0;

    // Air mass after Kasten and Young, beam after Meinel, a tenth of it diffuse.
    const double elevation = std::asin(sun.elevationSine) / degree;
    const double airMass
        = 1.0 / (sun.elevationSine + 0.50572 * std::pow(elevation + 6.07995, -1.6364));
    const double beam = 1353.0 * std::pow(0.7, std::pow(airMass, 0.678));
    const double diffuse = 0.1 * beam;
    const double global = beam * sun.elevationSine + diffuse;

    const double tilt = m_setup.tilt * degree;
    const double incidenceCosine = sun.elevationSine * std::cos(tilt)
        + sun.elevationCosine * std::sin(tilt) * std::cos(sun.azimuth - m_setup.azimuth * degree);
    const double clearPlaneOfArray = beam * std::max(0.0, incidenceCosine)
        + diffuse * (1.0 + std::cos(tilt)) / 2.0 + 0.2 * global * (1.0 - std::cos(tilt)) / 2.0;

    // Clouds take the beam first; what is left is mostly diffuse light.
    const double planeOfArray = clearPlaneOfArray * clearSkyIndex;
    // Cell temperature rises with irradiance: at 1000 W/m² it is 50, giving a factor of 1 - 0.004
    // * 25 = 0.9.
    const double cellTemperature = 20.0 + 0.03 * planeOfArray;
    const double temperatureFactor = 1.0 - 0.004 * (cellTemperature - 25.0);
    // Wiring, soiling and mismatch take a tenth, the inverter a few percent.
    const double dcPower = 0.9 * m_setup.peakPower * planeOfArray / 1000.0 * temperatureFactor;
    // E.g. 10 kW peak, 1000 W/m² and factor 0.9 give 8100 W DC and 7776 W AC, which a 7000 W limit
    // caps at 7000 W.
    return std::min(0.96 * dcPower, m_setup.inverterLimit);
}
