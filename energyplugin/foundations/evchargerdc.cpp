/*
 * Reads and commands a DC charger thing by state name on every call, with defaults for the states
 * the thing lacks. The limits default to 0, plugged-in to true and the high-level session to
 * false. The capability string decides whether charging, discharging or both are supported.
 * withinReportedLimits() bounds a signed power by the reported maxima.
 */
#include "evchargerdc.h"
#include "stateaction.h"

EvChargerDc::EvChargerDc(ThingManager *thingManager, Thing *thing)
    : QObject(thing)
    , m_thingManager(thingManager)
    , m_thing(thing)
{ }

ThingId EvChargerDc::thingId() const
{
    return m_thing->id();
}

Thing *EvChargerDc::thing() const
{
    return m_thing;
}

QString EvChargerDc::name() const
{
    return m_thing->name();
}

bool EvChargerDc::power() const
{
    return m_thing->stateValue(QStringLiteral("power")).toBool();
}

double EvChargerDc::chargingPower() const
{
    return m_thing->stateValue(QStringLiteral("chargingPower")).toDouble();
}

QString EvChargerDc::chargingCapabilities() const
{
    return m_thing->stateValue(QStringLiteral("chargingCapabilities")).toString();
}

bool EvChargerDc::supportsCharging() const
{
    // Only exact strings match. "bidirectional" supports both directions, while an unknown string
    // supports neither.
    const QString capabilities = chargingCapabilities();
    return capabilities == QLatin1String("charging")
        || capabilities == QLatin1String("bidirectional");
}

bool EvChargerDc::supportsDischarging() const
{
    const QString capabilities = chargingCapabilities();
    return capabilities == QLatin1String("discharging")
        || capabilities == QLatin1String("bidirectional");
}

double EvChargerDc::minChargingPower() const
{
    return stateValueOr(QStringLiteral("minChargingPower"), 0.0).toDouble();
}

double EvChargerDc::maxChargingPower() const
{
    return stateValueOr(QStringLiteral("maxChargingPower"), 0.0).toDouble();
}

double EvChargerDc::minDischargingPower() const
{
    return stateValueOr(QStringLiteral("minDischargingPower"), 0.0).toDouble();
}

double EvChargerDc::maxDischargingPower() const
{
    return stateValueOr(QStringLiteral("maxDischargingPower"), 0.0).toDouble();
}

double EvChargerDc::withinReportedLimits(double power) const
{
    // With 11000 W maximum charging and 7000 W maximum discharging, 15000 becomes 11000 and -9000
    // becomes -7000. The minimum powers play no part here.
    const double maxCharging = maxChargingPower();
    const double maxDischarging = maxDischargingPower();
    if (maxCharging > 0)
        power = qMin(power, maxCharging);
    if (maxDischarging > 0)
        power = qMax(power, -maxDischarging);
    return power;
}

bool EvChargerDc::pluggedIn() const
{
    return stateValueOr(QStringLiteral("pluggedIn"), true).toBool();
}

bool EvChargerDc::hlcSessionActive() const
{
    return stateValueOr(QStringLiteral("hlcSessionActive"), false).toBool();
}

ThingId EvChargerDc::connectedVehicleThingId() const
{
    return ThingId(stateValueOr(QStringLiteral("connectedVehicleThingId"), QString()).toString());
}

bool EvChargerDc::connected() const
{
    // A thing whose class lacks the connectable interface counts as always connected.
    if (!m_thing->thingClass().interfaces().contains(QStringLiteral("connectable")))
        return true;
    return m_thing->stateValue(QStringLiteral("connected")).toBool();
}

double EvChargerDc::currentPower() const
{
    // Without a currentPower state, the commanded charging power is reported instead.
    if (m_thing->thingClass().hasStateType(QStringLiteral("currentPower")))
        return m_thing->stateValue(QStringLiteral("currentPower")).toDouble();
    return chargingPower();
}

ThingActionInfo *EvChargerDc::setPower(bool power)
{
    return executeStateAction(m_thingManager, m_thing, QStringLiteral("power"), power);
}

// Sent as given. No lock, limit or capability check is applied, so callers bound the value
// themselves, for example with withinReportedLimits().
ThingActionInfo *EvChargerDc::setChargingPower(double power)
{
    return executeStateAction(m_thingManager, m_thing, QStringLiteral("chargingPower"), power);
}

QVariant EvChargerDc::stateValueOr(const QString &stateName, const QVariant &fallback) const
{
    // hasState() decides, so a present state holding an invalid value is returned as it is, not
    // replaced by the fallback.
    return m_thing->hasState(stateName) ? m_thing->stateValue(stateName) : fallback;
}
