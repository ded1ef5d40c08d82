/*
 * Serves an energy manager over JSON-RPC. The constructor registers the enum and object types and
 * the signature of every method and notification. It also connects the manager's and its logs'
 * signals to the notification signals. Each Q_INVOKABLE method reads its params map, asks the
 * manager or its logs, and wraps the answer with createReply. rootMeterParams and
 * powerBalanceParams build the maps that both replies and notifications carry, so a client sees
 * the same keys either way. Sample rates travel as enum key names, which enumKey writes and
 * sampleRateFromKey reads.
 */
#include "energyjsonhandler.h"

#include <tevra/thing.h>
#include <tevraenergy/energylogs.h>
#include <tevraenergy/energymanager.h>
#include <tevraenergy/powerbalancelogentries.h>
#include <tevraenergy/thingpowerlogentries.h>

#include <QMetaEnum>

namespace {

// Name of an enum value from Qt's meta-object data, so Enum must be registered with Q_ENUM; a
// value without a key yields an empty string.
template<typename Enum>
QString enumKey(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

// Shared by the GetPowerBalance reply and the PowerBalanceChanged notification; its eight keys
// must match the ones powerBalanceParams fills.
QVariantMap powerBalanceSchema()
{
    const QString type = JsonHandler::enumValueName(JsonHandler::Double);
    return {{QStringLiteral("currentPowerConsumption"), type},
            {QStringLiteral("currentPowerProduction"), type},
            {QStringLiteral("currentPowerAcquisition"), type},
            {QStringLiteral("currentPowerStorage"), type},
            {QStringLiteral("totalConsumption"), type},
            {QStringLiteral("totalProduction"), type},
            {QStringLiteral("totalAcquisition"), type},
            {QStringLiteral("totalReturn"), type}};
}

} // namespace

// energyManager is dereferenced right away for its logs, so it must not be null.
EnergyJsonHandler::EnergyJsonHandler(EnergyManager *energyManager, QObject *parent)
    : JsonHandler(parent)
    , m_energyManager(energyManager)
{
    // The types registered here are the ones that enumRef and objectRef name in the signatures
    // below.
    registerEnum<EnergyManager::EnergyError>();
    registerEnum<EnergyLogs::SampleRate>();
    registerObject<PowerBalanceLogEntry, PowerBalanceLogEntries>();
    registerObject<ThingPowerLogEntry, ThingPowerLogEntries>();

    // Type names reused across the signatures below; keys prefixed with "o:" are the ones the
    // descriptions call optional.
    const QString uuid = enumValueName(Uuid);
    const QString uint = enumValueName(Uint);
    const QString sampleRate = enumRef<EnergyLogs::SampleRate>();
    registerMethod(QStringLiteral("GetRootMeter"),
                   QStringLiteral("Get the root meter ID. If there is no root meter set, the "
                                  "params will be empty."),
                   {}, {{QStringLiteral("o:rootMeterThingId"), uuid}}, Types::PermissionScopeAll);
    registerMethod(QStringLiteral("SetRootMeter"), QStringLiteral("Set the root meter."),
                   {{QStringLiteral("rootMeterThingId"), uuid}},
                   {{QStringLiteral("energyError"), enumRef<EnergyManager::EnergyError>()}},
                   Types::PermissionScopeAll);
    registerMethod(QStringLiteral("GetPowerBalance"),
                   QStringLiteral("Get the current power balance. That is, production, "
                                  "consumption and acquisition."),
                   {}, powerBalanceSchema(), Types::PermissionScopeAll);
    registerMethod(
        QStringLiteral("GetPowerBalanceLogs"),
        QStringLiteral("Get logs for the power balance. If from is not give, the log "
                       "will start at the beginning of recording. If to is not given, "
                       "the logs will and at the last sample for this sample rate "
                       "before now."),
        {{QStringLiteral("sampleRate"), sampleRate},
         {QStringLiteral("o:from"), uint},
         {QStringLiteral("o:to"), uint}},
        {{QStringLiteral("powerBalanceLogEntries"), objectRef<PowerBalanceLogEntries>()}},
        Types::PermissionScopeAll);
    // thingIds is described as a list whose element type is uuid; currentEntries is only filled
    // when includeCurrent is true.
    registerMethod(
        QStringLiteral("GetThingPowerLogs"),
        QStringLiteral("Get logs for one or more things power values. If thingIds is not given, "
                       "logs for all energy related things will be returned. If from is not given, "
                       "the log will start at the beginning of recording. If to is not given, the "
                       "logs will and at the last sample for this sample rate before now. If the "
                       "parameter \"includeCurrent\" is set to true, the result will contain the "
                       "newest log entries available, regardless of the sample rate (that is, 1 "
                       "minute). This may be useful to calculate the difference to the newest "
                       "entry of the fetched sample rate and the current values to display the "
                       "live value until the current sample is completed."),
        {{QStringLiteral("sampleRate"), sampleRate},
         {QStringLiteral("o:thingIds"), QVariantList {uuid}},
         {QStringLiteral("o:from"), uint},
         {QStringLiteral("o:to"), uint},
         {QStringLiteral("o:includeCurrent"), enumValueName(Bool)}},
        {{QStringLiteral("thingPowerLogEntries"), objectRef<ThingPowerLogEntries>()},
         {QStringLiteral("o:currentEntries"), objectRef<ThingPowerLogEntries>()}},
        Types::PermissionScopeAll);

    registerNotification(QStringLiteral("RootMeterChanged"),
                         QStringLiteral("Emitted whenever the root meter id changes. If the root "
                                        "meter has been unset, the params will be empty."),
                         {{QStringLiteral("o:rootMeterThingId"), uuid}});
    registerNotification(QStringLiteral("PowerBalanceChanged"),
                         QStringLiteral("Emitted whenever the energy balance changes. That is, "
                                        "when the current consumption, production or acquisition "
                                        "changes. Typically they will all change at the same "
                                        "time."),
                         powerBalanceSchema());
    registerNotification(
        QStringLiteral("PowerBalanceLogEntryAdded"),
        QStringLiteral("Emitted whenever an entry is added to the power balance "
                       "log."),
        {{QStringLiteral("sampleRate"), sampleRate},
         {QStringLiteral("powerBalanceLogEntry"), objectRef<PowerBalanceLogEntry>()}});
    registerNotification(QStringLiteral("ThingPowerLogEntryAdded"),
                         QStringLiteral("Emitted whenever an entry is added to the thing power "
                                        "log."),
                         {{QStringLiteral("sampleRate"), sampleRate},
                          {QStringLiteral("thingPowerLogEntry"), objectRef<ThingPowerLogEntry>()}});

    // The notifications reuse the reply builders, so their params are read from the manager when
    // the signal arrives rather than taken from the signal.
    connect(m_energyManager, &EnergyManager::rootMeterChanged, this,
            [this] { emit RootMeterChanged(rootMeterParams()); });
    connect(m_energyManager, &EnergyManager::powerBalanceChanged, this,
            [this] { emit PowerBalanceChanged(powerBalanceParams()); });
    // The rate goes out as its key name, the same form that sampleRateFromKey accepts in requests.
    connect(m_energyManager->logs(), &EnergyLogs::powerBalanceEntryAdded, this,
            [this](EnergyLogs::SampleRate rate, const PowerBalanceLogEntry &entry) {
                emit PowerBalanceLogEntryAdded(
                    {{QStringLiteral("sampleRate"), enumKey(rate)},
                     {QStringLiteral("powerBalanceLogEntry"), pack(entry)}});
            });
    connect(m_energyManager->logs(), &EnergyLogs::thingPowerEntryAdded, this,
            [this](EnergyLogs::SampleRate rate, const ThingPowerLogEntry &entry) {
                emit ThingPowerLogEntryAdded({{QStringLiteral("sampleRate"), enumKey(rate)},
                                              {QStringLiteral("thingPowerLogEntry"), pack(entry)}});
            });
}

QString EnergyJsonHandler::name() const
{
    return QStringLiteral("Energy");
}

// An empty params map when no root meter is set, otherwise the meter's id under rootMeterThingId.
JsonReply *EnergyJsonHandler::GetRootMeter(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(rootMeterParams());
}

JsonReply *EnergyJsonHandler::SetRootMeter(const QVariantMap &params)
{
    // A missing id is answered with EnergyErrorMissingParameter without calling the manager. A
    // value that is no uuid reaches setRootMeter as a null uuid, and whatever error that returns
    // is sent as its key name.
    if (!params.contains(QStringLiteral("rootMeterThingId")))
        return createReply(
            {{QStringLiteral("energyError"), enumKey(EnergyManager::EnergyErrorMissingParameter)}});
    const EnergyManager::EnergyError error
        = m_energyManager->setRootMeter(params.value(QStringLiteral("rootMeterThingId")).toUuid());
    return createReply({{QStringLiteral("energyError"), enumKey(error)}});
}

JsonReply *EnergyJsonHandler::GetPowerBalance(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(powerBalanceParams());
}

JsonReply *EnergyJsonHandler::GetPowerBalanceLogs(const QVariantMap &params)
{
    // An absent from or to reaches boundFromSeconds as an invalid QVariant; an unknown sampleRate
    // key becomes -1.
    const PowerBalanceLogEntries entries = m_energyManager->logs()->powerBalanceLogs(
        sampleRateFromKey(params.value(QStringLiteral("sampleRate"))),
        EnergyLogs::boundFromSeconds(params.value(QStringLiteral("from"))),
        EnergyLogs::boundFromSeconds(params.value(QStringLiteral("to"))));
    // The entries are packed as their registered list object type.
    return createReply({{QStringLiteral("powerBalanceLogEntries"), pack(entries)}});
}

JsonReply *EnergyJsonHandler::GetThingPowerLogs(const QVariantMap &params)
{
    // Absent thingIds leave the list empty, and it is passed on like that; entries that are no
    // uuid become null uuids.
    QList<ThingId> thingIds;
    const QVariantList requestedIds = params.value(QStringLiteral("thingIds")).toList();
    for (const QVariant &thingId : requestedIds)
        thingIds.append(thingId.toUuid());

    EnergyLogs *logs = m_energyManager->logs();
    const ThingPowerLogEntries entries = logs->thingPowerLogs(
        sampleRateFromKey(params.value(QStringLiteral("sampleRate"))), thingIds,
        EnergyLogs::boundFromSeconds(params.value(QStringLiteral("from"))),
        EnergyLogs::boundFromSeconds(params.value(QStringLiteral("to"))));
    // The fetched entries go under thingPowerLogEntries whether or not current entries follow.
    QVariantMap reply {{QStringLiteral("thingPowerLogEntries"), pack(entries)}};
    if (params.value(QStringLiteral("includeCurrent")).toBool()) {
        // The current entries come from the 1-minute series with only a lower bound, one minute
        // before now in UTC, whatever sample rate was asked for.
        const ThingPowerLogEntries current = logs->thingPowerLogs(
            EnergyLogs::SampleRate1Min, thingIds, QDateTime::currentDateTimeUtc().addSecs(-60));
        reply.insert(QStringLiteral("currentEntries"), pack(current));
    }
    return createReply(reply);
}

QVariantMap EnergyJsonHandler::rootMeterParams() const
{
    Thing *rootMeter = m_energyManager->rootMeter();
    // No root meter gives an empty map, so the optional rootMeterThingId key is left out rather
    // than sent as null.
    if (!rootMeter)
        return {};
    // Wrapped in QUuid so the variant holds a QUuid.
    return {{QStringLiteral("rootMeterThingId"), QUuid(rootMeter->id())}};
}

QVariantMap EnergyJsonHandler::powerBalanceParams() const
{
    // Every value is read from the manager at call time.
    return {{QStringLiteral("currentPowerConsumption"), m_energyManager->currentPowerConsumption()},
            {QStringLiteral("currentPowerProduction"), m_energyManager->currentPowerProduction()},
            {QStringLiteral("currentPowerAcquisition"), m_energyManager->currentPowerAcquisition()},
            {QStringLiteral("currentPowerStorage"), m_energyManager->currentPowerStorage()},
            {QStringLiteral("totalConsumption"), m_energyManager->totalConsumption()},
            {QStringLiteral("totalProduction"), m_energyManager->totalProduction()},
            {QStringLiteral("totalAcquisition"), m_energyManager->totalAcquisition()},
            {QStringLiteral("totalReturn"), m_energyManager->totalReturn()}};
}

// The text must be an exact key name of EnergyLogs::SampleRate, such as "SampleRate15Mins"; it is
// converted to Latin-1 before lookup.
EnergyLogs::SampleRate EnergyJsonHandler::sampleRateFromKey(const QVariant &key)
{
    // A text that is no key gives -1, which no series carries.
    return static_cast<EnergyLogs::SampleRate>(
        QMetaEnum::fromType<EnergyLogs::SampleRate>().keyToValue(
            key.toString().toLatin1().constData()));
}
