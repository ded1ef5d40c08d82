// Writes the stand-in energy logs that the simulation replays: households at
// about 48 degrees north under seeded weather, recorded by an energy logger
// that samples every minute and keeps coarser series for longer.

#include "appliancecatalogue.h"
#include "energylogrecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Changing the seed changes every generated row.
constexpr quint64 seed = 20220628;

qint64 utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

Household household(const QString &name, double baseWatts, bool metered)
{
    Household household(name, seed, baseWatts);
    for (const Appliance &appliance : familyHomeAppliances())
        household.addAppliance(appliance, metered);
    return household;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream errors(stderr);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        errors << "Usage: " << arguments.value(0) << " <output directory>\n";
        return 2;
    }
    const QString directory = arguments.at(1);
    if (!QDir().mkpath(directory)) {
        errors << "Cannot create the output directory " << directory << "\n";
        return 1;
    }

    const QTimeZone timeZone("Europe/Vienna");
    if (!timeZone.isValid()) {
        errors << "The time zone Europe/Vienna is not known on this system\n";
        return 1;
    }

    // A flat with a small balcony plant, every appliance metered.
    SolarPlant::Setup balcony;
    balcony.latitude = 48.2;
    balcony.longitude = 16.3;
    balcony.peakPower = 400.0;
    balcony.inverterLimit = 350.0;
    balcony.tilt = 35.0;
    balcony.azimuth = -15.0;
    EnergySite flat(QStringLiteral("pirov"), household(QStringLiteral("pirov"), 95.0, true),
                    balcony, seed, timeZone);

    // A house with a full rooftop plant, metered at the grid and the inverter only.
    SolarPlant::Setup rooftop;
    rooftop.latitude = 47.9;
    rooftop.longitude = 14.3;
    rooftop.peakPower = 9800.0;
    rooftop.inverterLimit = 8500.0;
    rooftop.tilt = 30.0;
    rooftop.azimuth = 10.0;
    EnergySite house(QStringLiteral("velmar"), household(QStringLiteral("velmar"), 160.0, false),
                     rooftop, seed, timeZone);

    const qint64 flatRecordingStart = utc(2022, 2, 18, 12, 26);
    const QVector<EnergyLogRecording> recordings = {
        {QStringLiteral("2022-06-28-energylogs-pirov.sqlite"), &flat, flatRecordingStart,
         utc(2022, 6, 26, 17, 7), utc(2022, 6, 28, 14, 20), timeZone},
        {QStringLiteral("2022-08-12-velmar-energylogs.sqlite"), &house, utc(2019, 3, 15, 8, 52),
         utc(2022, 8, 10, 13, 4), utc(2022, 8, 17, 13, 4), timeZone},
        {QStringLiteral("2022-06-22-energylogs.sqlite"), &flat, flatRecordingStart,
         utc(2022, 6, 21, 8, 15), utc(2022, 6, 22, 8, 15), timeZone},
        {QStringLiteral("2022-06-27-energylogs.sqlite"), &flat, flatRecordingStart,
         utc(2022, 6, 26, 7, 30), utc(2022, 6, 27, 7, 30), timeZone},
    };
    for (const EnergyLogRecording &recording : recordings) {
        QString error;
        if (!recording.write(directory, &error)) {
            errors << "Cannot write " << recording.fileName() << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}
