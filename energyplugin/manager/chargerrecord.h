#ifndef CHARGERRECORD_H
#define CHARGERRECORD_H

#include "chargingaction.h"
#include "chargingconfiguration.h"
#include "chargingprocessinfo.h"
#include "chargingschedules.h"
#include "chargingstate.h"
#include "timeframes.h"

#include <tevra/typeduuid.h>

#include <QHash>

#include <optional>

class EvChargerAc;
class EvChargerDc;

using PlannedActions = QHash<int, ChargingAction>; // by issuer

// Everything the manager keeps about one charger, AC or DC. The working parts
// are optional where the cycle tells "not prepared" apart from "prepared and
// empty".
struct ChargerRecord
{
    ThingId id;
    EvChargerAc *acCharger = nullptr; // child of its thing, not owned
    EvChargerDc *dcCharger = nullptr; // child of its thing, not owned
    ChargingConfiguration configuration;
    ChargingState state;

    std::optional<ChargingProcessInfo> processInfo; // the cycle's working record
    std::optional<PlannedActions> plannedActions; // AC only
    std::optional<ChargingSchedules> schedules; // AC only
    TimeFrames dcChargingFrames; // DC only
    std::optional<double> powerBeforeOverload; // W, set by the first overload cut
    uint fairnessCounter = 0;
    ThingId manualSoCCarId; // the car of a running manual state-of-charge session

    // Valid until the record's working record changes: callers that change it
    // while reading take a copy.
    const ChargingProcessInfo &processInfoOrDefault() const
    {
        static const ChargingProcessInfo defaultInfo;
        return processInfo ? *processInfo : defaultInfo;
    }
    ChargingProcessInfo &ensureProcessInfo()
    {
        if (!processInfo)
            processInfo.emplace();
        return *processInfo;
    }
    PlannedActions &ensurePlannedActions()
    {
        if (!plannedActions)
            plannedActions.emplace();
        return *plannedActions;
    }
    ChargingSchedules &ensureSchedules()
    {
        if (!schedules)
            schedules.emplace();
        return *schedules;
    }
    bool hasSchedules() const { return schedules && !schedules->isEmpty(); }
    // Whether the manager's list of planned schedules holds anything of this
    // charger: AC schedules or DC frames.
    bool hasListedSchedules() const { return hasSchedules() || !dcChargingFrames.isEmpty(); }
    // Forgets the cycle's plan; returns whether schedules went with it.
    bool dropPlannedCharging()
    {
        const bool hadSchedules = hasSchedules();
        schedules.reset();
        processInfo.reset();
        plannedActions.reset();
        return hadSchedules;
    }
    // Returns whether there were frames.
    bool dropDcChargingFrames()
    {
        const bool hadFrames = !dcChargingFrames.isEmpty();
        dcChargingFrames = TimeFrames();
        return hadFrames;
    }
};

#endif // CHARGERRECORD_H
