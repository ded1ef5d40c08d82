#ifndef SOLARPLANT_H
#define SOLARPLANT_H

#include <QtGlobal>

// A fixed photovoltaic plant under a clear sky: the sun's position from the
// time and place, the irradiance on the tilted modules and the inverter's
// output.
class SolarPlant
{
public:
    struct Setup
    {
        double latitude = 48.0; // degrees north
        double longitude = 15.0; // degrees east
        double peakPower = 0.0; // W at standard test conditions
        double inverterLimit = 0.0; // W AC
        double tilt = 30.0; // degrees from horizontal
        double azimuth = 0.0; // degrees from south, west positive
    };

    explicit SolarPlant(const Setup &setup);

    // Sine of the sun's elevation at the given time.
    double sunElevationSine(qint64 msecsSinceEpoch) const;
    // Output in W (>= 0) at the given time with the clear-sky index k
    // (1 = cloudless; less under clouds).
    double power(qint64 msecsSinceEpoch, double clearSkyIndex) const;

private:
    struct SunPosition
    {
        double elevationSine;
        double elevationCosine;
        double azimuth; // radians from south, west positive
    };

    SunPosition sunPosition(qint64 msecsSinceEpoch) const;

    Setup m_setup;
};

#endif // SOLARPLANT_H
