#ifndef CHARGINGCYCLEHELPERS_P_H
#define CHARGINGCYCLEHELPERS_P_H

#include "chargerrecord.h"
#include "chargingaction.h"
#include "chargingsharerequest.h"
#include "dcchargingintent.h"
#include "evchargerac.h"
#include "evchargerdc.h"

#include <tevra/thing.h>
#include <tevra/thingutils.h>

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>

// Values and small conversions that several stages of the update cycle share.
namespace ChargingCycleHelpers {

const int internalTargetMargin = 600; // s before the target time
const double storageBuffer = 500.0; // W the home battery keeps ahead of the cars
const double timeRequirementMargin = 1.0; // A below the phase power limit
const double setpointTolerance = 1.0; // W; smaller setpoint changes are not sent
const int dcChargingShareKey = 1000;
const int dcDischargingShareKey = 1001;

// In local time, also for a time kept in UTC.
inline QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

inline QString durationText(double hours)
{
    return QTime(0, 0).addSecs(static_cast<int>(hours * 3600)).toString(QStringLiteral("hh:mm:ss"));
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Values that count as "not above 0" (negative, zero, NaN) become 0.
inline double clampFraction(double value)
{
    if (value > 1)
        return 1;
    if (!(value > 0))
        return 0;
    return value;
}

inline int roundPercent(double value)
{
    return static_cast<int>(std::round(value));
}

inline double clampCurrent(double current, double minimum, double maximum, double stepSize)
{
    return ThingUtils::ensureValueClamping(current, QMetaType::Double, minimum, maximum, stepSize)
        .toDouble();
}

// What the energy storages add to the surplus: their charging power, or their
// discharging power as a deduction unless they may discharge above the upper limit.
inline double storageSurplusPower(int storageCount, bool blocked, double storagePower,
                                  bool dischargeUsable)
{
    if (storageCount == 0 || blocked || (dischargeUsable && storagePower < 0))
        return 0;
    return storagePower;
}

inline ChargingAction disabledAction(ChargingAction::ChargingActionIssuer issuer, double current,
                                     uint phaseCount)
{
    return ChargingAction(false, current, phaseCount, issuer, false);
}

inline uint phaseMask(uint phaseCount)
{
    if (phaseCount == 3)
        return 7;
    if (phaseCount == 2)
        return 3;
    return 1;
}

inline QString phasesText(uint phaseMask)
{
    QString text;
    if (phaseMask & 1)
        text += QLatin1Char('A');
    if (phaseMask & 2)
        text += QLatin1Char('B');
    if (phaseMask & 4)
        text += QLatin1Char('C');
    return text;
}

// The issuers from the highest priority down.
inline QList<int> issuerPriorityOrder()
{
    return {ChargingAction::ChargingActionIssuerTimeRequirement,
            ChargingAction::ChargingActionIssuerSpotMarketCharging,
            ChargingAction::ChargingActionIssuerSurplusCharging};
}

inline int issuerPriority(int issuer)
{
    const int index = issuerPriorityOrder().indexOf(issuer);
    return index < 0 ? 3 : index;
}

inline QHash<QString, EvChargerAc *> chargersByIdTextOf(const QList<EvChargerAc *> &chargers)
{
    QHash<QString, EvChargerAc *> chargersByIdText;
    for (EvChargerAc *evCharger : chargers)
        chargersByIdText.insert(evCharger->thingId().toString(), evCharger);
    return chargersByIdText;
}

inline QStringList sortedKeys(const QHash<QString, EvChargerAc *> &table)
{
    QStringList keys = table.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// One charger's request for a share of the power; every share counts the
// charger's fairness the same way.
inline ChargingShareRequest shareRequest(const ChargerRecord &charger, double minimumPower,
                                         double maximumPower, int phaseCount, double measuredPower,
                                         int priority)
{
    ChargingShareRequest request;
    request.id = charger.id.toString();
    request.minimumPower = minimumPower;
    request.maximumPower = maximumPower;
    request.phaseCount = phaseCount;
    request.measuredPower = measuredPower;
    request.priority = priority;
    request.fairnessCounter = charger.fairnessCounter;
    return request;
}

// The intents by the text of their charger's id, which names them in the share results.
inline QHash<QString, const DcChargingIntent *> intentsByIdText(
    const QList<DcChargingIntent> &intents)
{
    QHash<QString, const DcChargingIntent *> byIdText;
    for (const DcChargingIntent &intent : intents)
        byIdText.insert(intent.evCharger->thingId().toString(), &intent);
    return byIdText;
}

// The action type that belongs to the writable state of that name: it has the state type's id.
inline ActionTypeId stateActionTypeId(Thing *thing, const QString &stateName)
{
    return ActionTypeId(thing->thingClass().stateTypeId(stateName));
}

} // namespace ChargingCycleHelpers

#endif // CHARGINGCYCLEHELPERS_P_H
