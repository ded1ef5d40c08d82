#ifndef SIMULATION_H
#define SIMULATION_H

#include "simulationbase.h"
#include "simulationcasebase.h"

#include <tevra/typeduuid.h>
#include <tevraenergy/powerbalancelogentries.h>

#include <QStringList>

#include <functional>
#include <memory>

class QSignalSpy;
class SimulationOutput;
class Thing;

// Replays the recorded days of the case catalogue minute by minute through the
// smart charging manager, one QTest row per case, checks the cases' test
// points and writes CSV data and charts.
class Simulation : public tevraserver::SimulationBase
{
    Q_OBJECT
public:
    explicit Simulation(QObject *parent = nullptr);

private slots:
    void runAc_data();
    void runAc();
    void runDc_data();
    void runDc();
    void runMultiAc_data();
    void runMultiAc();
    void runMultiDc_data();
    void runMultiDc();

    void printStates(Thing *thing);
    // Executes the charger's "update" action, after which the mock charger's
    // meter states follow its other states.
    void updateChargerMeter(Thing *thing);

    QStringList plotOriginalData(int powerBalanceCount);
    QStringList plotSimulation(const QString &title, int powerBalanceCount);
    QStringList plotMultiChargerSimulation(const QString &title, int powerBalanceCount,
                                           int chargerCount);
    QStringList plotSpotMarketData(int powerBalanceCount);

    void addRowsForFamily(SimulationCaseBase::Family family);
    SimulationCaseBase *requireCase(SimulationCaseBase::Family family, const QString &caseId);

private:
    // The case of the current row with a record of the family; null (failure
    // recorded) when the row names none.
    const SimulationCaseBase *currentCase(SimulationCaseBase::Family family);
    // Whether the row's log is a generated stand-in for a recorded day.
    bool replaysStandInLog() const;
    Thing *configuredThing(const ThingId &thingId) const;
    // Waits for the notification of a thing just added.
    void waitForThingAdded(QSignalSpy &notificationSpy, bool clear);
    // Sends the root meter's phase powers and waits for the mock to take them.
    bool sendMeterStates(const QVariantMap &phasePowers);
    // The set-up of the charging configuration; false (failure recorded) when
    // the manager refuses it.
    bool setChargingConfiguration(const QVariantMap &configuration);
    bool setPhasePowerLimit(int phasePowerLimit);
    bool makeRootMeter(const ThingId &meterThingId);

    void setAcquisitionTolerance(double acquisitionTolerance);
    void setBatteryLevelConsideration(double batteryLevelConsideration);
    // Adds the mock meter and makes it the root meter; null (failure recorded)
    // when either fails.
    ThingId addRootMeter(QSignalSpy &notificationSpy);
    bool connectMeter(const ThingId &meterThingId);
    // A car's or DC vehicle's level at the start, as state and through its action.
    void setStartBatteryLevel(Thing *vehicle, int batteryLevel);
    // The case's power-balance entries, both ends of the replay included.
    PowerBalanceLogEntries replayEntries(const SimulationCaseData &data);

    // Restart, global settings and root meter of a multi-charger run; the
    // meter's id, null (failure recorded) when the run must stop.
    ThingId startMultiChargerRun(const MultiSimulationCaseData &data,
                                 std::unique_ptr<QSignalSpy> *notificationSpy);
    void updateChargerMeters(const QList<Thing *> &chargers, const QList<Thing *> &cars);
    // Lets the manager act at t and sends the meter phases again where the chargers' new
    // powers changed them; false where that send failed.
    bool settleMultiChargerStep(const QDateTime &t, const QVariantMap &phasesBefore,
                                const std::function<QVariantMap()> &meterPhases,
                                const QList<Thing *> &chargers, const QList<Thing *> &cars);
    void finishMultiChargerOutput(SimulationOutput &output, const MultiSimulationCaseData &data,
                                  int powerBalanceCount);
};

#endif // SIMULATION_H
