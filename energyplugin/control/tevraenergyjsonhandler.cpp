/*
 * Exposes the smart charging and spot market settings to JSON-RPC clients under the name
 * TevraEnergy. The constructor first registers the enums and object types, then the methods that
 * refer to them, then the notifications, and wires each notification to a manager signal. Each Get
 * method reads one of the two managers and packs the result. Each Set method checks its
 * parameters, hands them to a manager and answers with the name of an energy error as text. Both
 * managers are dereferenced without checks, so both must be given and must stay alive while the
 * handler serves calls.
 */
#include "tevraenergyjsonhandler.h"

#include "chargingaction.h"
#include "chargingconfigurationpatch.h"
#include "chargingconfigurations.h"
#include "chargingschedules.h"
#include "chargingstates.h"
#include "globalchargingsettings.h"
#include "scoreentries.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"
#include "spotmarketproviderinfos.h"
#include "tevraenergylogging.h"

#include <QMetaEnum>

namespace {

// Each key name is shared between a method's parameters or reply and the notification that reports
// the same value, so clients read both alike.
const QString phasePowerLimitKey = QStringLiteral("phasePowerLimit");
const QString acquisitionToleranceKey = QStringLiteral("acquisitionTolerance");
const QString batteryLevelConsiderationKey = QStringLiteral("batteryLevelConsideration");
const QString batteryLevelLowerLimitKey = QStringLiteral("batteryLevelLowerLimit");
const QString batteryLevelUpperLimitKey = QStringLiteral("batteryLevelUpperLimit");
const QString chargingConfigurationKey = QStringLiteral("chargingConfiguration");
const QString chargingConfigurationsKey = QStringLiteral("chargingConfigurations");
const QString chargingStateKey = QStringLiteral("chargingState");
const QString chargingStatesKey = QStringLiteral("chargingStates");
const QString chargingSchedulesKey = QStringLiteral("chargingSchedules");
const QString evChargerThingIdKey = QStringLiteral("evChargerThingId");
const QString enabledKey = QStringLiteral("enabled");
const QString availableKey = QStringLiteral("available");
const QString providerIdKey = QStringLiteral("providerId");
const QString scoreEntriesKey = QStringLiteral("spotMarketScoreEntries");

} // namespace

TevraEnergyJsonHandler::TevraEnergyJsonHandler(SpotMarketManager *spotMarketManager,
                                               SmartChargingManager *smartChargingManager,
                                               QObject *parent)
    : JsonHandler(parent)
    , m_spotMarketManager(spotMarketManager)
    , m_smartChargingManager(smartChargingManager)
{
    // Types come before methods and notifications, because those describe their parameters through
    // enumRef and objectRef of the registered types.
    registerTypes();
    registerMethods();
    registerNotifications();
}

QString TevraEnergyJsonHandler::name() const
{
    return QStringLiteral("TevraEnergy");
}

void TevraEnergyJsonHandler::registerTypes()
{
    // Enums registered here appear by name in the object descriptions and method signatures that
    // follow.
    registerEnum<ChargingConfiguration::ChargingMode>();
    registerEnum<ChargingAction::ChargingActionIssuer>();
    registerEnum<ChargingState::Mode>();
    registerEnum<ChargingState::WaitingReason>();

    registerObject<ChargingState, ChargingStates>();
    registerObject<ChargingConfiguration, ChargingConfigurations>();
    registerObject<SpotMarketProviderInfo, SpotMarketProviderInfos>();
    registerObject<ScoreEntry, ScoreEntries>();
    // The schedule's "action" key refers to the action, so it comes first.
    registerObject<ChargingAction>();
    registerObject<ChargingSchedule, ChargingSchedules>();
}

void TevraEnergyJsonHandler::registerMethods()
{
    // The basic type names are read once through enumValueName and reused for every method below.
    const QString boolType = enumValueName(Bool);
    const QString uintType = enumValueName(Uint);
    const QString doubleType = enumValueName(Double);
    const QString uuidType = enumValueName(Uuid);
    // Every setter answers with this single key, whose value is the error's name as text.
    const QVariantMap energyErrorReturns
        = {{QStringLiteral("energyError"), enumRef<EnergyManager::EnergyError>()}};
    const QVariantMap batteryLevelLimits
        = {{batteryLevelLowerLimitKey, doubleType}, {batteryLevelUpperLimitKey, doubleType}};

    registerMethod(QStringLiteral("GetPhasePowerLimit"),
                   QStringLiteral("Get the phase power consumption limit. 0 if unset. This needs "
                                  "to be set in order for the smart charging to do anything."),
                   {}, {{phasePowerLimitKey, uintType}}, Types::PermissionScopeControl);
    // Setting the phase power limit requires PermissionScopeAll, while reading it needs only
    // PermissionScopeControl.
    registerMethod(QStringLiteral("SetPhasePowerLimit"),
                   QStringLiteral("Set the phase power consumption limit. This is the maximum "
                                  "allowed Ampere per phase. A value of 0 means unset. All smart "
                                  "charging will be disabled."),
                   {{phasePowerLimitKey, uintType}}, energyErrorReturns, Types::PermissionScopeAll);
    registerMethod(QStringLiteral("GetAcquisitionTolerance"),
                   QStringLiteral("Get the acquisition tolerance. This value will control how much "
                                  "solar surplus is required to start the charging."),
                   {}, {{acquisitionToleranceKey, doubleType}}, Types::PermissionScopeControl);
    registerMethod(QStringLiteral("SetAcquisitionTolerance"),
                   QStringLiteral("Set the acquisition tolerance for the charging."),
                   {{acquisitionToleranceKey, doubleType}}, energyErrorReturns,
                   Types::PermissionScopeControl);
    // Both the getter and the setter for the battery level consideration require
    // PermissionScopeAll, as do the battery level limits below.
    registerMethod(QStringLiteral("GetBatteryLevelConsideration"),
                   QStringLiteral("Get the battery level consideration. This value will control "
                                  "how much the energy storage is taking in account."),
                   {}, {{batteryLevelConsiderationKey, doubleType}}, Types::PermissionScopeAll);
    registerMethod(QStringLiteral("SetBatteryLevelConsideration"),
                   QStringLiteral("Set the battery level consideration for the charging."),
                   {{batteryLevelConsiderationKey, doubleType}}, energyErrorReturns,
                   Types::PermissionScopeAll);
    registerMethod(QStringLiteral("GetBatteryLevelLimits"),
                   QStringLiteral("Get the battery level limits for the charging."), {},
                   batteryLevelLimits, Types::PermissionScopeAll);
    // The same two-key map describes both the setter's parameters and the getter's reply.
    registerMethod(QStringLiteral("SetBatteryLevelLimits"),
                   QStringLiteral("Set the battery level limits for the charging."),
                   batteryLevelLimits, energyErrorReturns, Types::PermissionScopeAll);
    // The "o:" prefix marks evChargerId as optional; GetChargingConfigurations accepts it but
    // ignores it.
    registerMethod(QStringLiteral("GetChargingConfigurations"),
                   QStringLiteral("Get the charging configuration for all or a single EV charger."),
                   {{QStringLiteral("o:evChargerId"), uuidType}},
                   {{chargingConfigurationsKey, QVariantList {objectRef<ChargingConfiguration>()}}},
                   Types::PermissionScopeControl);
    // The object reference describes a full configuration, but SetChargingConfiguration applies
    // only the keys a client gives.
    registerMethod(QStringLiteral("SetChargingConfiguration"),
                   QStringLiteral("Set the charging configuration for an EV charger. Only given "
                                  "properties will be set, others will be untouched."),
                   {{chargingConfigurationKey, objectRef<ChargingConfiguration>()}},
                   energyErrorReturns, Types::PermissionScopeControl);
    registerMethod(QStringLiteral("GetChargingStates"),
                   QStringLiteral("Get the charging states for all or a single EV charger."), {},
                   {{chargingStatesKey, QVariantList {objectRef<ChargingState>()}}},
                   Types::PermissionScopeControl);
    registerMethod(
        QStringLiteral("GetAvailableSpotMarketProviders"),
        QStringLiteral("Get the list of available spot market data providers."), {},
        {{QStringLiteral("providers"), QVariantList {objectRef<SpotMarketProviderInfo>()}}},
        Types::PermissionScopeControl);
    // providerId is optional in the signature, but applySpotMarketConfiguration refuses a call
    // that sets enabled to true without a provider id.
    registerMethod(QStringLiteral("SetSpotMarketConfiguration"),
                   QStringLiteral("Set the current spotmarket configuration. If enabled, the "
                                  "provideId must be valid. You can get the available providers "
                                  "using GetAvailableSpotMarketProviders."),
                   {{enabledKey, boolType}, {QStringLiteral("o:providerId"), uuidType}},
                   energyErrorReturns, Types::PermissionScopeControl);
    // The reply leaves providerId out when the manager holds no current provider.
    registerMethod(QStringLiteral("GetSpotMarketConfiguration"),
                   QStringLiteral("Get the current spotmarket configuration."), {},
                   {{QStringLiteral("o:providerId"), uuidType},
                    {enabledKey, boolType},
                    {availableKey, boolType}},
                   Types::PermissionScopeControl);
    registerMethod(QStringLiteral("GetSpotMarketScoreEntries"),
                   QStringLiteral("Get the current score entries from the current spot market. If "
                                  "spot market is not enabled or not available, the list will be "
                                  "empty. The weighting of the available score entries goes from "
                                  "0 (worst) to 1.0 (best)."),
                   {}, {{scoreEntriesKey, QVariantList {objectRef<ScoreEntry>()}}},
                   Types::PermissionScopeControl);
    registerMethod(QStringLiteral("GetChargingSchedules"),
                   QStringLiteral("Get the planed charging schedules."), {},
                   {{chargingSchedulesKey, QVariantList {objectRef<ChargingSchedule>()}}},
                   Types::PermissionScopeControl);
}

void TevraEnergyJsonHandler::registerNotifications()
{
    const QString boolType = enumValueName(Bool);
    const QString uintType = enumValueName(Uint);
    const QString doubleType = enumValueName(Double);
    const QString uuidType = enumValueName(Uuid);
    // Local copy used only to shorten the connect calls below; it is the same pointer as
    // m_smartChargingManager.
    SmartChargingManager *manager = m_smartChargingManager;

    registerNotification(
        QStringLiteral("PhasePowerLimitChanged"),
        QStringLiteral("Emitted whenever the phase power limit configuration changes."),
        {{phasePowerLimitKey, uintType}});
    // Each scalar setting is announced at once with its new value, because these values are cheap
    // to pack, unlike the objects further down.
    connect(manager, &SmartChargingManager::phasePowerLimitChanged, this,
            [this](int phasePowerLimit) {
                emit PhasePowerLimitChanged({{phasePowerLimitKey, phasePowerLimit}});
            });

    registerNotification(QStringLiteral("AcquisitionToleranceChanged"),
                         QStringLiteral("Emitted whenever the acquisition tolerance changes."),
                         {{acquisitionToleranceKey, doubleType}});
    connect(manager, &SmartChargingManager::acquisitionToleranceChanged, this,
            [this](double acquisitionTolerance) {
                emit AcquisitionToleranceChanged({{acquisitionToleranceKey, acquisitionTolerance}});
            });

    registerNotification(
        QStringLiteral("BatteryLevelConsiderationChanged"),
        QStringLiteral("Emitted whenever the battery level consideration changes."),
        {{batteryLevelConsiderationKey, doubleType}});
    connect(manager, &SmartChargingManager::batteryLevelConsiderationChanged, this,
            [this](double batteryLevelConsideration) {
                emit BatteryLevelConsiderationChanged(
                    {{batteryLevelConsiderationKey, batteryLevelConsideration}});
            });

    registerNotification(
        QStringLiteral("BatteryLevelLimitsChanged"),
        QStringLiteral("Emitted whenever the battery level limits change."),
        {{batteryLevelLowerLimitKey, doubleType}, {batteryLevelUpperLimitKey, doubleType}});
    // Both limits travel in one notification, matching SetBatteryLevelLimits, which sets them as a
    // pair.
    connect(manager, &SmartChargingManager::batteryLevelLimitsChanged, this,
            [this](double lower, double upper) {
                emit BatteryLevelLimitsChanged(
                    {{batteryLevelLowerLimitKey, lower}, {batteryLevelUpperLimitKey, upper}});
            });

    registerNotification(QStringLiteral("ChargingConfigurationAdded"),
                         QStringLiteral("Emitted whenever a charging configuration is added."),
                         {{chargingConfigurationKey, objectRef<ChargingConfiguration>()}});
    // Removal notifications name the charger under evChargerThingId and carry the id as a UUID.
    registerNotification(QStringLiteral("ChargingConfigurationRemoved"),
                         QStringLiteral("Emitted whenever a charging configuration is removed."),
                         {{evChargerThingIdKey, uuidType}});
    registerNotification(QStringLiteral("ChargingConfigurationChanged"),
                         QStringLiteral("Emitted whenever a charging configuration changes."),
                         {{chargingConfigurationKey, objectRef<ChargingConfiguration>()}});
    registerNotification(QStringLiteral("ChargingStateAdded"),
                         QStringLiteral("Emitted whenever a charging state has been added."),
                         {{chargingStateKey, objectRef<ChargingState>()}});
    registerNotification(QStringLiteral("ChargingStateRemoved"),
                         QStringLiteral("Emitted whenever a charging state has been removed."),
                         {{evChargerThingIdKey, uuidType}});
    registerNotification(QStringLiteral("ChargingStateChanged"),
                         QStringLiteral("Emitted whenever a charging state has changed."),
                         {{chargingStateKey, objectRef<ChargingState>()}});
    registerNotification(
        QStringLiteral("SpotMarketConfigurationChanged"),
        QStringLiteral("Emitted whenever a spot market configuration has changed."),
        {{QStringLiteral("o:providerId"), uuidType},
         {enabledKey, boolType},
         {availableKey, boolType}});
    registerNotification(
        QStringLiteral("ChargingSchedulesChanged"),
        QStringLiteral("Emitted whenever the planed charging schedules have changed."),
        {{chargingSchedulesKey, QVariantList {objectRef<ChargingSchedule>()}}});

    // The manager changes states, configurations and schedules many times a cycle;
    // packing them is left out while no client receives them.
    connect(manager, &SmartChargingManager::chargingConfigurationAdded, this,
            [this](const ChargingConfiguration &configuration) {
                // The [&] lambda captures the slot's argument by reference, and that argument
                // exists only during this call.
                emitNotification(&TevraEnergyJsonHandler::ChargingConfigurationAdded, [&] {
                    return QVariantMap {{chargingConfigurationKey, pack(configuration)}};
                });
            });
    connect(manager, &SmartChargingManager::chargingConfigurationRemoved, this,
            [this](const ThingId &evChargerId) {
                // Removals are emitted directly, since an id is cheap to send; the cast makes the
                // variant hold a plain QUuid.
                emit ChargingConfigurationRemoved(
                    {{evChargerThingIdKey, QVariant(static_cast<QUuid>(evChargerId))}});
            });
    connect(manager, &SmartChargingManager::chargingConfigurationChanged, this,
            [this](const ChargingConfiguration &configuration) {
                emitNotification(&TevraEnergyJsonHandler::ChargingConfigurationChanged, [&] {
                    return QVariantMap {{chargingConfigurationKey, pack(configuration)}};
                });
            });
    connect(manager, &SmartChargingManager::chargingStateAdded, this,
            [this](const ChargingState &state) {
                emitNotification(&TevraEnergyJsonHandler::ChargingStateAdded, [&] {
                    return QVariantMap {{chargingStateKey, pack(state)}};
                });
            });
    connect(manager, &SmartChargingManager::chargingStateRemoved, this,
            [this](const ThingId &evChargerId) {
                emit ChargingStateRemoved(
                    {{evChargerThingIdKey, QVariant(static_cast<QUuid>(evChargerId))}});
            });
    connect(manager, &SmartChargingManager::chargingStateChanged, this,
            [this](const ChargingState &state) {
                emitNotification(&TevraEnergyJsonHandler::ChargingStateChanged, [&] {
                    return QVariantMap {{chargingStateKey, pack(state)}};
                });
            });
    // The schedules are read from the manager only when the packing lambda runs, not when the
    // signal fires.
    connect(manager, &SmartChargingManager::chargingSchedulesChanged, this, [this]() {
        emitNotification(&TevraEnergyJsonHandler::ChargingSchedulesChanged, [this] {
            return QVariantMap {{chargingSchedulesKey, packedChargingSchedules()}};
        });
    });

    // Registered for clients that subscribe to it; the status travels with
    // SpotMarketConfigurationChanged instead.
    registerNotification(QStringLiteral("SpotMarketStatusChanged"),
                         QStringLiteral("Emitted whenever the spot market manager status changed."),
                         {{enabledKey, boolType}, {availableKey, boolType}});

    // Stays silent while SetSpotMarketConfiguration is applying a change, because that method
    // announces the outcome once by itself.
    const auto emitSpotMarketConfiguration = [this]() {
        if (!m_settingSpotMarketConfiguration)
            emit SpotMarketConfigurationChanged(spotMarketConfiguration());
    };
    // All three signals share this handler, and each one announces the whole configuration, so a
    // change that fires several of them sends one notification per signal.
    connect(m_spotMarketManager, &SpotMarketManager::enabledChanged, this,
            emitSpotMarketConfiguration);
    connect(m_spotMarketManager, &SpotMarketManager::availableChanged, this,
            emitSpotMarketConfiguration);
    connect(m_spotMarketManager, &SpotMarketManager::currentProviderChanged, this,
            emitSpotMarketConfiguration);

    registerNotification(
        QStringLiteral("SpotMarketScoreEntriesChanged"),
        QStringLiteral("Emitted whenever the score entries of the current spot market "
                       "provider changed. The weighting of the available score entries goes "
                       "from 0 (worst) to 1.0 (best)."),
        {{scoreEntriesKey, QVariantList {objectRef<ScoreEntry>()}}});
    // Score entries are packed only when the notification is emitted, and the list is empty while
    // the spot market is off.
    connect(m_spotMarketManager, &SpotMarketManager::scoreEntriesUpdated, this, [this]() {
        emitNotification(&TevraEnergyJsonHandler::SpotMarketScoreEntriesChanged, [this] {
            return QVariantMap {{scoreEntriesKey, packedSpotMarketScoreEntries()}};
        });
    });
}

JsonReply *TevraEnergyJsonHandler::GetPhasePowerLimit(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply({{phasePowerLimitKey, m_smartChargingManager->phasePowerLimit()}});
}

JsonReply *TevraEnergyJsonHandler::SetPhasePowerLimit(const QVariantMap &params)
{
    // The manager and its notification carry the limit as a signed int.
    const QVariant phasePowerLimit = params.value(phasePowerLimitKey);
    // The check runs on the variant as the client sent it, and only a value that passes is
    // converted afterwards.
    if (!GlobalChargingSettings::isPhasePowerLimit(phasePowerLimit)) {
        qCWarning(dcTevraEnergy()) << "Refusing phase power limit" << phasePowerLimit;
        return createEnergyErrorReply(EnergyManager::EnergyErrorInvalidParameter);
    }

    // Once accepted, the value converts through qint64 to uint for the setter.
    m_smartChargingManager->setPhasePowerLimit(static_cast<uint>(phasePowerLimit.toLongLong()));
    return createEnergyErrorReply(EnergyManager::EnergyErrorNoError);
}

JsonReply *TevraEnergyJsonHandler::GetAcquisitionTolerance(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply({{acquisitionToleranceKey, m_smartChargingManager->acquisitionTolerance()}});
}

JsonReply *TevraEnergyJsonHandler::SetAcquisitionTolerance(const QVariantMap &params)
{
    // A missing or non-numeric value converts to 0.0 and is then judged by isFraction like any
    // value that was sent.
    const double acquisitionTolerance = params.value(acquisitionToleranceKey).toDouble();
    if (!GlobalChargingSettings::isFraction(acquisitionTolerance))
        return createEnergyErrorReply(EnergyManager::EnergyErrorInvalidParameter);

    m_smartChargingManager->setAcquisitionTolerance(acquisitionTolerance);
    return createEnergyErrorReply(EnergyManager::EnergyErrorNoError);
}

JsonReply *TevraEnergyJsonHandler::GetBatteryLevelConsideration(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(
        {{batteryLevelConsiderationKey, m_smartChargingManager->batteryLevelConsideration()}});
}

JsonReply *TevraEnergyJsonHandler::SetBatteryLevelConsideration(const QVariantMap &params)
{
    // Same handling as the acquisition tolerance: convert first, then check with isFraction.
    const double batteryLevelConsideration = params.value(batteryLevelConsiderationKey).toDouble();
    if (!GlobalChargingSettings::isFraction(batteryLevelConsideration))
        return createEnergyErrorReply(EnergyManager::EnergyErrorInvalidParameter);

    m_smartChargingManager->setBatteryLevelConsideration(batteryLevelConsideration);
    return createEnergyErrorReply(EnergyManager::EnergyErrorNoError);
}

JsonReply *TevraEnergyJsonHandler::GetBatteryLevelLimits(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(
        {{batteryLevelLowerLimitKey, m_smartChargingManager->batteryLevelLowerLimit()},
         {batteryLevelUpperLimitKey, m_smartChargingManager->batteryLevelUpperLimit()}});
}

JsonReply *TevraEnergyJsonHandler::SetBatteryLevelLimits(const QVariantMap &params)
{
    const double lower = params.value(batteryLevelLowerLimitKey).toDouble();
    const double upper = params.value(batteryLevelUpperLimitKey).toDouble();
    // The pair is checked together, so neither limit changes when the pair is refused.
    if (!GlobalChargingSettings::areBatteryLevelLimits(lower, upper))
        return createEnergyErrorReply(EnergyManager::EnergyErrorInvalidParameter);

    m_smartChargingManager->setBatteryLevelLimits(lower, upper);
    return createEnergyErrorReply(EnergyManager::EnergyErrorNoError);
}

// "evChargerId" is accepted for compatibility; all chargers are returned.
JsonReply *TevraEnergyJsonHandler::GetChargingConfigurations(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(
        {{chargingConfigurationsKey, pack(m_smartChargingManager->chargingConfigurations())}});
}

// Only the given keys change: a client that switches the mode keeps its
// target, end time and car. The manager checks the merged result, so a
// resent subset of the stored keys changes nothing.
JsonReply *TevraEnergyJsonHandler::SetChargingConfiguration(const QVariantMap &params,
                                                            const JsonContext &context)
{
    // A missing chargingConfiguration key gives an empty map, which the patch checks like any
    // other map.
    const ChargingConfigurationPatch patch(params.value(chargingConfigurationKey).toMap());
    if (!patch.error().isEmpty()) {
        qCWarning(dcTevraEnergy()) << "Refusing charging configuration:" << patch.error();
        // The reason is logged, while the client receives only EnergyErrorInvalidParameter.
        return createEnergyErrorReply(EnergyManager::EnergyErrorInvalidParameter);
    }

    // The configuration the manager stores for the charger named in the patch is the base that the
    // given keys are laid over.
    ChargingConfiguration configuration
        = patch.appliedTo(m_smartChargingManager->chargingConfiguration(patch.evChargerId()));
    // The locale comes from the request's context and is set after the merge, because the patch
    // never carries one.
    configuration.setLocale(context.locale());
    // The manager's own verdict becomes the reply, so a merged configuration that the manager
    // refuses is reported with the manager's error.
    return createEnergyErrorReply(m_smartChargingManager->setChargingConfiguration(configuration));
}

JsonReply *TevraEnergyJsonHandler::GetChargingStates(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply({{chargingStatesKey, pack(m_smartChargingManager->chargingStates())}});
}

JsonReply *TevraEnergyJsonHandler::GetAvailableSpotMarketProviders(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(
        {{QStringLiteral("providers"), pack(m_spotMarketManager->availableProviders())}});
}

JsonReply *TevraEnergyJsonHandler::GetSpotMarketConfiguration(const QVariantMap &params)
{
    Q_UNUSED(params)
    QVariantMap reply = spotMarketStatus();
    const QUuid providerId = m_spotMarketManager->currentProviderId();
    if (!providerId.isNull())
        reply.insert(providerIdKey, providerId);
    return createReply(reply);
}

JsonReply *TevraEnergyJsonHandler::SetSpotMarketConfiguration(const QVariantMap &params)
{
    // On the way the manager passes through states that nobody asked for (the
    // old provider disabled, the new one not yet enabled): clients hear of the
    // outcome once, and only when it differs from before.
    const QVariantMap before = spotMarketConfiguration();
    // The flag is raised after before is taken and lowered before after is taken; while it is up,
    // the connected spot market handlers emit nothing.
    m_settingSpotMarketConfiguration = true;
    const EnergyManager::EnergyError error = applySpotMarketConfiguration(params);
    m_settingSpotMarketConfiguration = false;
    const QVariantMap after = spotMarketConfiguration();
    // Compares whole maps, so a call that leaves enabled, available and the announced provider
    // unchanged sends no notification.
    if (after != before)
        emit SpotMarketConfigurationChanged(after);
    return createEnergyErrorReply(error);
}

EnergyManager::EnergyError TevraEnergyJsonHandler::applySpotMarketConfiguration(
    const QVariantMap &params)
{
    // A missing or false enabled disables the spot market, and any providerId that was given is
    // ignored.
    if (!params.value(enabledKey).toBool()) {
        m_spotMarketManager->setEnabled(false);
        return EnergyManager::EnergyErrorNoError;
    }

    // A missing or unparsable providerId converts to the null id, and the call is refused.
    const QUuid providerId = params.value(providerIdKey).toUuid();
    if (providerId.isNull()) {
        qCWarning(dcTevraEnergy())
            << "Could not enable spot market because ther is no valid provider id given.";
        return EnergyManager::EnergyErrorInvalidParameter;
    }
    // When the manager refuses the provider, the enabled state is left as it was.
    if (!m_spotMarketManager->changeProvider(providerId))
        return EnergyManager::EnergyErrorInvalidParameter;

    // Enabling comes only after the provider change has succeeded, so the spot market is never
    // switched on with a provider that was refused.
    m_spotMarketManager->setEnabled(true);
    return EnergyManager::EnergyErrorNoError;
}

// Uses the same packing as the SpotMarketScoreEntriesChanged notification, so both are empty while
// the spot market is off.
JsonReply *TevraEnergyJsonHandler::GetSpotMarketScoreEntries(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply({{scoreEntriesKey, packedSpotMarketScoreEntries()}});
}

JsonReply *TevraEnergyJsonHandler::GetChargingSchedules(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply({{chargingSchedulesKey, packedChargingSchedules()}});
}

JsonReply *TevraEnergyJsonHandler::createEnergyErrorReply(EnergyManager::EnergyError error)
{
    // The error goes out as its enum key name; EnergyErrorInvalidParameter, for example, becomes
    // the text "EnergyErrorInvalidParameter".
    const QMetaEnum metaEnum = QMetaEnum::fromType<EnergyManager::EnergyError>();
    return createReply(
        {{QStringLiteral("energyError"), QString::fromLatin1(metaEnum.valueToKey(error))}});
}

QVariantList TevraEnergyJsonHandler::packedChargingSchedules() const
{
    // pack turns the list into a single variant, and toList unwraps it for the reply and
    // notification maps.
    return pack(m_smartChargingManager->chargingSchedules()).toList();
}

// All entries the current provider holds, weighted together across days;
// empty while the spot market is off.
QVariantList TevraEnergyJsonHandler::packedSpotMarketScoreEntries() const
{
    if (!m_spotMarketManager->enabled())
        return QVariantList();
    return pack(m_spotMarketManager->weightedScoreEntries(QDate())).toList();
}

QVariantMap TevraEnergyJsonHandler::spotMarketStatus() const
{
    // Shared by GetSpotMarketConfiguration and spotMarketConfiguration(), which differ only in
    // when they add the provider id.
    return {{enabledKey, m_spotMarketManager->enabled()},
            {availableKey, m_spotMarketManager->available()}};
}

QVariantMap TevraEnergyJsonHandler::spotMarketConfiguration() const
{
    // The provider id is announced only while the spot market is enabled.
    QVariantMap configuration = spotMarketStatus();
    if (m_spotMarketManager->enabled())
        configuration.insert(providerIdKey, m_spotMarketManager->currentProviderId());
    return configuration;
}
