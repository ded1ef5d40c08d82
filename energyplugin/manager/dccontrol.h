#ifndef DCCONTROL_H
#define DCCONTROL_H

#include "chargingconfiguration.h"
#include "chargingsharerequest.h"
#include "chargingstate.h"
#include "dcchargingintent.h"
#include "timeframes.h"

#include <tevra/thing.h>

#include <QDate>
#include <QList>
#include <QVector>

class ChargingHousehold;
struct ChargingProcessInfo;
struct ChargingShareResult;
class ChargingStatePublisher;
class EvChargerDc;
struct HomeBatterySummary;
class ShareFairness;
class TargetPercentageCheck;
struct ChargingCycleContext;

// The DC stage of the update cycle: decides what each DC charger in a smart mode
// wants (surplus, spot market, target time, discharging), shares the power among
// them and commands the chargers. It also releases and restores the DC chargers
// when their mode changes.
class DcControl
{
public:
    DcControl(ChargingHousehold &household, ChargingStatePublisher &publisher,
              ShareFairness &fairness, TargetPercentageCheck &targetPercentageCheck);

    void run(const ChargingCycleContext &context);

    void disableDcSmartControl(EvChargerDc *evCharger, ChargingState::WaitingReason waitingReason);
    void restoreDcManualChargingValues(EvChargerDc *evCharger,
                                       const ChargingConfiguration &chargingConfiguration);

private:
    // The values of one DC control run, computed before the chargers are visited.
    struct DcCycleValues
    {
        double managedAcLoad = 0; // W of the AC chargers in a smart mode
        double managedDcPower = 0; // W of the DC chargers in a smart mode
        double phaseLimitBudget = -1; // W; -1 without a limit
        double rootWithoutManagedDc = 0; // W
        double rootWithoutManagedEv = 0; // W
        double storagePower = 0; // W
        bool surplusBlocked = false;
        int batteryUpperLimit = 0; // %
        bool dischargeUsable = false;
        double storageSurplus = 0; // W
        double surplusBudget = 0; // W
        bool spotMarketUsable = false;
    };
    // What one DC charger wants this cycle, filled in step by step.
    struct DcChargerDecision
    {
        EvChargerDc *evCharger = nullptr;
        ThingId evChargerId;
        ChargingConfiguration configuration;
        Thing *vehicle = nullptr;
        ChargingProcessInfo *info = nullptr;
        double stateOfCharge = 0; // %
        double dischargeFloor = 0; // %
        double target = 0; // %
        double vehicleMaximum = 0; // W
        double upperLimit = 0; // W
        bool targetTimeMode = false;
        bool constrained = false;
        bool stopOnTarget = false;
        bool belowTargetCeiling = false;
        double gridTargetPower = 0; // W
        bool forced = false;
        QDateTime targetTime;
        QDateTime internalTargetTime;
        bool spotMarketActive = false;
        double intentPower = 0; // W
        bool on = false;
        ChargingState::Mode mode = ChargingState::ModeIdle;
        QString reason;
    };
    // The requests of the DC charging share and what they add up to.
    struct DcChargingDemand
    {
        QVector<ChargingShareRequest> requests;
        double measuredDcPower = 0; // W
        double totalRequested = 0; // W
        double fixedPriorityRequested = 0; // W of target-time and spot-market intents
        bool surplusIntentPresent = false;
    };
    // What one share result asks of its charger.
    struct DcShareCommand
    {
        double setpoint = 0; // W; negative discharges
        bool on = false;
        ChargingState::Mode mode = ChargingState::ModeIdle;
        QString reason;
    };
    // Turns a share result into a command and logs it; charging and discharging differ.
    using DcShareCommandRule
        = DcShareCommand (*)(const DcChargingIntent &intent, const ChargingShareResult &result);

    double managedAcLoad() const;
    double managedDcPower() const;
    DcCycleValues dcCycleValues(const HomeBatterySummary &homeBatteries) const;
    void logDcBaseline(const DcCycleValues &values, const HomeBatterySummary &homeBatteries) const;
    void resetDcEnergyOnNewDay(const QDateTime &currentDateTime);
    void updateDcCharger(EvChargerDc *evCharger, const DcCycleValues &values,
                         QList<DcChargingIntent> &chargingIntents,
                         QList<DcChargingIntent> &dischargingIntents,
                         const QDateTime &currentDateTime);
    Thing *controllableDcVehicle(EvChargerDc *evCharger,
                                 const ChargingConfiguration &configuration);
    void readDcVehicle(DcChargerDecision &decision, const DcCycleValues &values,
                       const QDateTime &currentDateTime);
    void logDcChargerStatus(const DcChargerDecision &decision, const DcCycleValues &values) const;
    void decideDcGridTarget(DcChargerDecision &decision, const DcCycleValues &values) const;
    void decideDcTargetTime(DcChargerDecision &decision, const QDateTime &currentDateTime);
    void planDcSpotMarket(DcChargerDecision &decision, const DcCycleValues &values,
                          const TimeFrames &previousFrames, const QDateTime &currentDateTime);
    void scheduleDcUntilTargetTime(DcChargerDecision &decision, bool lockedNow,
                                   const QDateTime &currentDateTime);
    void logDcScheduleDecision(const DcChargerDecision &decision, const DcCycleValues &values,
                               const TimeFrames &frames) const;
    void decideDcIntent(DcChargerDecision &decision) const;
    // The mode of a charger that is on with that power.
    static ChargingState::Mode activeDcMode(double power, bool forced, bool spotMarketActive);
    // Why a charger asks for that power, in the words of the log lines.
    static QString dcReason(double power, bool forced, bool spotMarketActive);
    void publishDcIdleReason(const DcChargerDecision &decision, const DcCycleValues &values,
                             const TimeFrames &frames);
    bool timeFramesContain(const TimeFrames &timeFrames, const QDateTime &dateTime) const;
    void shareDcDischarging(const QList<DcChargingIntent> &intents, double rootWithoutManagedEv,
                            const QDateTime &currentDateTime);
    ChargingShareRequest dcDischargingRequest(const DcChargingIntent &intent) const;
    static DcShareCommand dcDischargingShareCommand(const DcChargingIntent &intent,
                                                    const ChargingShareResult &result);
    void shareDcCharging(const QList<DcChargingIntent> &intents, double surplusBudget,
                         double phaseLimitBudget, const QDateTime &currentDateTime);
    DcChargingDemand dcChargingDemand(const QList<DcChargingIntent> &intents) const;
    ChargingShareRequest dcChargingRequest(const DcChargingIntent &intent) const;
    static DcShareCommand dcChargingShareCommand(const DcChargingIntent &intent,
                                                 const ChargingShareResult &result);
    static QString dcChargingReason(const DcChargingIntent &intent);
    // Shares the budget among the intents and commands each charger by the direction's rule.
    void shareDcPower(const QList<DcChargingIntent> &intents,
                      const QVector<ChargingShareRequest> &requests, double budget, int fairnessKey,
                      DcShareCommandRule commandFor, const QDateTime &currentDateTime);
    void commandDcCharger(EvChargerDc *evCharger, double setpoint, bool on, const QString &reason,
                          ChargingState::Mode mode);
    static QString dcModeText(ChargingState::Mode mode);

    Thing *resolveDcVehicle(const ThingId &evChargerId) const;
    double dcPowerLimit(EvChargerDc *evCharger, Thing *vehicle, double requestedPower) const;

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ShareFairness &m_fairness;
    TargetPercentageCheck &m_targetPercentageCheck;
    QDate m_lastDcUpdateDate;
};

#endif // DCCONTROL_H
