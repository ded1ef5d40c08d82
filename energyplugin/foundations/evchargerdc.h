#ifndef EVCHARGERDC_H
#define EVCHARGERDC_H

#include <tevra/thing.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingmanager.h>

#include <QObject>

// Wraps a DC charger thing (interface "evchargerdc") that may charge a vehicle,
// discharge it, or both. It keeps no state of its own: every read goes to the
// thing, every command is one action. The wrapper is a child of the thing.
class EvChargerDc : public QObject
{
    Q_OBJECT

public:
    EvChargerDc(ThingManager *thingManager, Thing *thing);

    ThingId thingId() const;
    Thing *thing() const;
    QString name() const;

    bool power() const;
    // W; positive charges the vehicle, negative discharges it.
    double chargingPower() const;
    QString chargingCapabilities() const;
    bool supportsCharging() const;
    bool supportsDischarging() const;

    double minChargingPower() const;
    double maxChargingPower() const;
    double minDischargingPower() const;
    double maxDischargingPower() const;
    // The power bounded by the maximum charging and discharging power that the
    // charger reports now; a maximum it does not report (0) does not bound.
    double withinReportedLimits(double power) const;

    bool pluggedIn() const;
    bool hlcSessionActive() const;
    ThingId connectedVehicleThingId() const;
    bool connected() const;
    double currentPower() const;

    ThingActionInfo *setPower(bool power);
    ThingActionInfo *setChargingPower(double power);

private:
    QVariant stateValueOr(const QString &stateName, const QVariant &fallback) const;

    ThingManager *m_thingManager = nullptr;
    Thing *m_thing = nullptr;
};

#endif // EVCHARGERDC_H
