/*
 * Serves the JSON-RPC namespace over an EnergyManager. The constructor registers the enums, object
 * types, methods and notifications with their parameter shapes, then ties the signals of the
 * manager and of its logs to the notification signals. Each method builds its reply from the
 * manager at call time. rootMeterParams and powerBalanceParams give a reply and its matching
 * notification the same shape. Sample rates cross the wire as enum key names, converted by
 * QMetaEnum in both directions.
 */
#include "energynamespacehandler.h"

#include <tevra/thing.h>
#include <tevraenergy/energylogs.h>
#include <tevraenergy/energymanager.h>

#include <QMetaEnum>

namespace tevraserver {

// The order must match the values list in powerBalanceParams, which pairs keys and values by
// index; these keys describe both GetPowerBalance and PowerBalanceChanged.
static const QStringList powerBalanceKeys {"currentPowerConsumption", "currentPowerProduction",
                                           "currentPowerAcquisition", "currentPowerStorage",
                                           "totalConsumption",        "totalProduction",
                                           "totalAcquisition",        "totalReturn"};

static EnergyLogs::SampleRate sampleRate(const QVariantMap &params)
{
    // A text that is no key gives -1, for which the log holds nothing.
    return static_cast<EnergyLogs::SampleRate>(
        QMetaEnum::fromType<EnergyLogs::SampleRate>().keyToValue(
            params.value(QStringLiteral("sampleRate")).toString().toLatin1().constData()));
}

static QString sampleRateKey(EnergyLogs::SampleRate rate)
{
    // For a value that has no key, valueToKey gives null, so the text is empty.
    return QString::fromLatin1(QMetaEnum::fromType<EnergyLogs::SampleRate>().valueToKey(rate));
}

EnergyNamespaceHandler::EnergyNamespaceHandler(EnergyManager *energyManager, QObject *parent)
    : JsonHandler(parent)
    , m_energyManager(energyManager)
{
    // The descriptions below refer to these types through enumRef and objectRef.
    registerEnum<EnergyManager::EnergyError>();
    registerEnum<EnergyLogs::SampleRate>();
    registerObject<PowerBalanceLogEntry, PowerBalanceLogEntries>();
    registerObject<ThingPowerLogEntry, ThingPowerLogEntries>();

    // Type names as strings, reused across the methods and notifications below.
    const QString uuid = enumValueName(Uuid);
    const QString uint = enumValueName(Uint);
    QVariantMap powerBalance;
    for (const QString &key : powerBalanceKeys)
        powerBalance.insert(key, enumValueName(Double));
    // Keys prefixed "o:" may be absent, as the descriptions say; the methods read them without the
    // prefix, for example "from".
    const QVariantMap logParams {{QStringLiteral("sampleRate"), enumRef<EnergyLogs::SampleRate>()},
                                 {QStringLiteral("o:from"), uint},
                                 {QStringLiteral("o:to"), uint}};
    // This is a copy, so GetPowerBalanceLogs keeps only sampleRate, from and to.
    QVariantMap thingLogParams = logParams;
    thingLogParams.insert(QStringLiteral("o:thingIds"), QVariantList {uuid});
    thingLogParams.insert(QStringLiteral("o:includeCurrent"), enumValueName(Bool));

    registerMethod(QStringLiteral("GetRootMeter"),
                   QStringLiteral("The root meter's id; empty params while none is set."), {},
                   {{QStringLiteral("o:rootMeterThingId"), uuid}}, Types::PermissionScopeAll);
    registerMethod(QStringLiteral("SetRootMeter"), QStringLiteral("Sets the root meter."),
                   {{QStringLiteral("rootMeterThingId"), uuid}},
                   {{QStringLiteral("energyError"), enumRef<EnergyManager::EnergyError>()}},
                   Types::PermissionScopeAll);
    registerMethod(QStringLiteral("GetPowerBalance"),
                   QStringLiteral("The current power balance (W) and the totals (kWh)."), {},
                   powerBalance, Types::PermissionScopeAll);
    registerMethod(
        QStringLiteral("GetPowerBalanceLogs"),
        QStringLiteral("Power-balance log entries of a sample rate between \"from\" and "
                       "\"to\" (seconds since the epoch; absent: no bound)."),
        logParams,
        {{QStringLiteral("powerBalanceLogEntries"), objectRef<PowerBalanceLogEntries>()}},
        Types::PermissionScopeAll);
    registerMethod(QStringLiteral("GetThingPowerLogs"),
                   QStringLiteral("Thing power log entries of a sample rate, of the given things "
                                  "(absent: all), between \"from\" and \"to\"; with "
                                  "\"includeCurrent\" also the newest one-minute entries."),
                   thingLogParams,
                   {{QStringLiteral("thingPowerLogEntries"), objectRef<ThingPowerLogEntries>()},
                    {QStringLiteral("o:currentEntries"), objectRef<ThingPowerLogEntries>()}},
                   Types::PermissionScopeAll);

    registerNotification(QStringLiteral("RootMeterChanged"),
                         QStringLiteral("The root meter changed; empty params when it was unset."),
                         {{QStringLiteral("o:rootMeterThingId"), uuid}});
    // Same parameter shape as the reply of GetPowerBalance.
    registerNotification(QStringLiteral("PowerBalanceChanged"),
                         QStringLiteral("The power balance changed."), powerBalance);
    registerNotification(
        QStringLiteral("PowerBalanceLogEntryAdded"),
        QStringLiteral("An entry was added to the power-balance log."),
        {{QStringLiteral("sampleRate"), enumRef<EnergyLogs::SampleRate>()},
         {QStringLiteral("powerBalanceLogEntry"), objectRef<PowerBalanceLogEntry>()}});
    registerNotification(QStringLiteral("ThingPowerLogEntryAdded"),
                         QStringLiteral("An entry was added to the thing power log."),
                         {{QStringLiteral("sampleRate"), enumRef<EnergyLogs::SampleRate>()},
                          {QStringLiteral("thingPowerLogEntry"), objectRef<ThingPowerLogEntry>()}});

    // Each notification reads the manager when the signal arrives rather than taking values from
    // the signal. PowerBalanceChanged follows every trigger of the manager, including ones where
    // the sums stay equal.
    connect(energyManager, &EnergyManager::rootMeterChanged, this,
            [this] { emit RootMeterChanged(rootMeterParams()); });
    connect(energyManager, &EnergyManager::powerBalanceChanged, this,
            [this] { emit PowerBalanceChanged(powerBalanceParams()); });
    // The log signals carry the rate and the entry; these are sent as the rate's key name and the
    // packed entry.
    connect(energyManager->logs(), &EnergyLogs::powerBalanceEntryAdded, this,
            [this](EnergyLogs::SampleRate rate, const PowerBalanceLogEntry &entry) {
                emit PowerBalanceLogEntryAdded(
                    {{QStringLiteral("sampleRate"), sampleRateKey(rate)},
                     {QStringLiteral("powerBalanceLogEntry"), pack(entry)}});
            });
    connect(energyManager->logs(), &EnergyLogs::thingPowerEntryAdded, this,
            [this](EnergyLogs::SampleRate rate, const ThingPowerLogEntry &entry) {
                emit ThingPowerLogEntryAdded({{QStringLiteral("sampleRate"), sampleRateKey(rate)},
                                              {QStringLiteral("thingPowerLogEntry"), pack(entry)}});
            });
}

QString EnergyNamespaceHandler::name() const
{
    return QStringLiteral("Energy");
}

JsonReply *EnergyNamespaceHandler::GetRootMeter(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(rootMeterParams());
}

JsonReply *EnergyNamespaceHandler::SetRootMeter(const QVariantMap &params)
{
    // Without the id the manager is not asked. With an id, a value that is not a UUID string
    // converts to a null id.
    if (!params.contains(QStringLiteral("rootMeterThingId")))
        return createReply(energyErrorReply(EnergyManager::EnergyErrorMissingParameter));
    // The manager's result, success included, is returned as energyError.
    return createReply(energyErrorReply(
        m_energyManager->setRootMeter(params.value(QStringLiteral("rootMeterThingId")).toUuid())));
}

JsonReply *EnergyNamespaceHandler::GetPowerBalance(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(powerBalanceParams());
}

JsonReply *EnergyNamespaceHandler::GetPowerBalanceLogs(const QVariantMap &params)
{
    // sampleRate gives -1 for an unknown rate, and the memory logs then return no entries.
    const PowerBalanceLogEntries entries = m_energyManager->logs()->powerBalanceLogs(
        sampleRate(params), EnergyLogs::boundFromSeconds(params.value(QStringLiteral("from"))),
        EnergyLogs::boundFromSeconds(params.value(QStringLiteral("to"))));
    return createReply({{QStringLiteral("powerBalanceLogEntries"), pack(entries)}});
}

JsonReply *EnergyNamespaceHandler::GetThingPowerLogs(const QVariantMap &params)
{
    // An absent or empty thingIds gives an empty list, which the memory logs read as all things.
    QList<ThingId> thingIds;
    const QVariantList ids = params.value(QStringLiteral("thingIds")).toList();
    for (const QVariant &id : ids)
        thingIds.append(id.toUuid());
    EnergyLogs *logs = m_energyManager->logs();
    // The reply always holds thingPowerLogEntries, even when it is empty.
    QVariantMap reply {{QStringLiteral("thingPowerLogEntries"),
                        pack(logs->thingPowerLogs(
                            sampleRate(params), thingIds,
                            EnergyLogs::boundFromSeconds(params.value(QStringLiteral("from"))),
                            EnergyLogs::boundFromSeconds(params.value(QStringLiteral("to")))))}};
    // The current entries are the one-minute entries from 60 s before now onwards; UTC and local
    // stamps compare as instants. At 12:05:30 the window starts at 12:04:30, so with the sampler's
    // minute stamps it holds the 12:05 entries and not those of 12:04.
    if (params.value(QStringLiteral("includeCurrent")).toBool())
        reply.insert(QStringLiteral("currentEntries"),
                     pack(logs->thingPowerLogs(EnergyLogs::SampleRate1Min, thingIds,
                                               QDateTime::currentDateTimeUtc().addSecs(-60))));
    return createReply(reply);
}

// Shared by the GetRootMeter reply and RootMeterChanged, so both send the id as a string or send
// nothing.
QVariantMap EnergyNamespaceHandler::rootMeterParams() const
{
    const Thing *rootMeter = m_energyManager->rootMeter();
    if (!rootMeter)
        return QVariantMap();
    return {{QStringLiteral("rootMeterThingId"), rootMeter->id().toString()}};
}

QVariantMap EnergyNamespaceHandler::powerBalanceParams() const
{
    // Listed in the order of powerBalanceKeys, since the loop pairs them by index; for example,
    // index 2 is currentPowerAcquisition.
    const QList<double> values {
        m_energyManager->currentPowerConsumption(), m_energyManager->currentPowerProduction(),
        m_energyManager->currentPowerAcquisition(), m_energyManager->currentPowerStorage(),
        m_energyManager->totalConsumption(),        m_energyManager->totalProduction(),
        m_energyManager->totalAcquisition(),        m_energyManager->totalReturn()};
    QVariantMap params;
    for (int i = 0; i < powerBalanceKeys.count(); ++i)
        params.insert(powerBalanceKeys.at(i), values.at(i));
    return params;
}

// The error travels as its enum key name, for example EnergyErrorInvalidParameter, not as a
// number.
QVariantMap EnergyNamespaceHandler::energyErrorReply(int energyError)
{
    return {{QStringLiteral("energyError"),
             QString::fromLatin1(
                 QMetaEnum::fromType<EnergyManager::EnergyError>().valueToKey(energyError))}};
}

} // namespace tevraserver
