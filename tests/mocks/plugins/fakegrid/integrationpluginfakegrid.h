#ifndef INTEGRATIONPLUGINFAKEGRID_H
#define INTEGRATIONPLUGINFAKEGRID_H

#include "chargermeterstates.h"

#include <QHash>
#include <QVariantMap>

#include <tevra/action.h>
#include <tevra/actiontype.h>
#include <tevra/integrationplugin.h>

class EnergyMockController;

// Mocked meters, chargers, vehicles, storages and notifications. Every thing gets a
// control server on its "port" param, through which tests set its states and read
// the actions that the core executed on it.
class IntegrationPluginFakeGrid : public IntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "integrationpluginfakegrid.json")
    Q_INTERFACES(IntegrationPlugin)

public:
    explicit IntegrationPluginFakeGrid(QObject *parent = nullptr);

    void setupThing(ThingSetupInfo *info) override;
    void thingRemoved(Thing *thing) override;
    void executeAction(ThingActionInfo *info) override;

    // Derives the phases, currents, powers and charging flag of a metered AC charger
    // from its settings, with its simulation overrides in place of the derived values.
    // Does nothing while no state of the thing changed since the last derivation other
    // than by that derivation itself (and no override changed): every state still
    // holds what it would set. On return the states match the inputs as they are then,
    // also when an input changed while they were derived.
    void updateChargerMeter(Thing *thing);
    // Derives the delivered power of a DC charger from its setpoint and limits.
    void updateDcChargerPower(Thing *thing);

    // A value that wins over what updateChargerMeter computes for the state, until the
    // thing is removed.
    void setSimulationOverride(Thing *thing, const QString &stateName, const QVariant &value);

private:
    // Connects the thing's class handlers and returns the class's text for the setup log line.
    QString connectStateHandlers(Thing *thing, EnergyMockController *controller);
    void setInitialStates(Thing *thing);
    void applyAction(Thing *thing, const ActionType &actionType, const Action &action);
    void deriveChargerMeter(Thing *thing);
    void onChargerStateChanged(Thing *thing, const StateTypeId &stateTypeId);
    void markChargerMeterStale(Thing *thing);
    bool isChargerMeterStale(Thing *thing) const;
    const ChargerMeterStates &chargerMeterStates(const Thing *thing);

    QHash<Thing *, EnergyMockController *> m_mockControllers;
    QHash<Thing *, QVariantMap> m_simulationOverrides;
    struct ChargerMeterWatch
    {
        // Whether the meter states are known to match their inputs.
        bool current = false;
        // Derivations begun so far, so that a derivation can tell whether another one
        // ran while it did.
        quint64 derivations = 0;
    };
    // Per metered AC charger whose states are watched.
    QHash<Thing *, ChargerMeterWatch> m_chargerMeters;
    // The charger whose meter is being derived, if any.
    Thing *m_derivingChargerMeter = nullptr;
    QHash<ThingClassId, ChargerMeterStates> m_chargerMeterStates;
};

#endif // INTEGRATIONPLUGINFAKEGRID_H
