#ifndef SOCESTIMATION_H
#define SOCESTIMATION_H

#include "chargingconfiguration.h"

#include <tevra/thing.h>
#include <tevraenergy/energylogs.h>
#include <tevraenergy/thingpowerlogentry.h>

#include <QDateTime>

class ChargingHousehold;
class ChargingSettingsStore;
class EvChargerAc;
class TargetPercentageCheck;

// Keeps a plausible battery level for AC cars that cannot report their own: a
// manual session starts from the level the user last gave, and the energy the
// charger delivers (metered, or estimated from its current) raises it.
class SoCEstimation
{
public:
    // What started a manual state-of-charge session.
    enum class ManualSoCStart {
        PlugIn, // a car was plugged in while a smart mode was set
        SmartModeEntered, // a smart mode was set while a car was plugged in
        CarAssigned, // another car was assigned during a plug-in session
    };

    SoCEstimation(ChargingHousehold &household, ChargingSettingsStore &settingsStore,
                  TargetPercentageCheck &targetPercentageCheck);

    void updateWithoutMeter(const QDateTime &currentDateTime);
    void updateWithMeter(EnergyLogs::SampleRate sampleRate, const ThingPowerLogEntry &entry);
    bool startManualSession(const ThingId &evChargerId, const ChargingConfiguration &configuration,
                            ManualSoCStart start);
    // The car's next estimate starts from that level instead of its running one.
    static void restartEstimate(Thing *car, int level);

private:
    static void logManualSessionStart(ManualSoCStart start, Thing *car);
    void writeBatteryLevel(Thing *car, int level);
    void sendPlugInNotifications(const ThingId &evChargerId,
                                 const ChargingConfiguration &configuration);
    void publishEstimatedSoC(const ThingId &evChargerId, Thing *car, double estimate,
                             const QDateTime &dateTime);
    Thing *estimatedCar(const ThingId &evChargerId) const;
    double lossFactor(EvChargerAc *evCharger) const;

    ChargingHousehold &m_household;
    ChargingSettingsStore &m_settingsStore;
    TargetPercentageCheck &m_targetPercentageCheck;
};

#endif // SOCESTIMATION_H
