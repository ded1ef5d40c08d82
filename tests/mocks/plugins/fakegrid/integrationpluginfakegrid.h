#ifndef INTEGRATIONPLUGINFAKEGRID_H
#define INTEGRATIONPLUGINFAKEGRID_H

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
    // from its settings, then applies its simulation overrides. Does nothing while
    // neither a state of the thing nor its overrides changed since a derivation that
    // itself changed nothing: every state still holds what it would set.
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
    void markChargerMeterStale(Thing *thing);

    QHash<Thing *, EnergyMockController *> m_mockControllers;
    QHash<Thing *, QVariantMap> m_simulationOverrides;
    // Per metered AC charger whose states are watched: whether its meter states are
    // known to match their inputs.
    QHash<Thing *, bool> m_chargerMeterCurrent;
};

#endif // INTEGRATIONPLUGINFAKEGRID_H
