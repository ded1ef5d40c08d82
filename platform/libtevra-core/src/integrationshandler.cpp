/*
 * Serves the "Integrations" JSON-RPC namespace. The constructor registers the params and return
 * schema of each method, plus two notifications fed by the thing manager's added and removed
 * signals. GetThingClasses, GetThings and RemoveThing answer at once from the thing manager.
 * AddThing and ExecuteAction return an async reply that is completed when the manager's request
 * object emits finished. Things and params travel as variant maps with "paramTypeId" and "value"
 * entries, and errors as the key name of the ThingError enum.
 */
#include "integrationshandler.h"

#include "tevracore/thingmanagerimplementation.h"

#include <tevra/thingactioninfo.h>
#include <tevra/thingsetupinfo.h>

#include <QMetaEnum>

namespace tevraserver {

IntegrationsHandler::IntegrationsHandler(ThingManagerImplementation *thingManager, QObject *parent)
    : JsonHandler(parent)
    , m_thingManager(thingManager)
{
    // Registered so that the "thingError" entries below can refer to the enum through enumRef.
    registerEnum<Thing::ThingError>();
    const QString uuid = enumValueName(Uuid);
    const QString object = enumValueName(Object);
    // A one-entry list is the schema of a list of objects; an "o:" prefix marks a key as optional,
    // as GetThings treats "thingId".
    const QVariantList objects {object};
    const QVariantMap thingErrorReturns {
        {QStringLiteral("thingError"), enumRef<Thing::ThingError>()},
        {QStringLiteral("o:displayMessage"), enumValueName(String)}};

    registerMethod(QStringLiteral("GetThingClasses"),
                   QStringLiteral("The thing classes of every loaded integration plug-in."), {},
                   {{QStringLiteral("thingClasses"), objects}});
    registerMethod(QStringLiteral("GetThings"), QStringLiteral("The configured things."),
                   {{QStringLiteral("o:thingId"), uuid}},
                   {{QStringLiteral("thingError"), enumRef<Thing::ThingError>()},
                    {QStringLiteral("o:things"), objects}});
    // AddThing returns the common error fields plus the optional id of the new thing.
    QVariantMap addThingReturns = thingErrorReturns;
    addThingReturns.insert(QStringLiteral("o:thingId"), uuid);
    registerMethod(QStringLiteral("AddThing"),
                   QStringLiteral("Adds a thing of the given class; \"thingParams\" is a list of "
                                  "{\"paramTypeId\", \"value\"}."),
                   {{QStringLiteral("thingClassId"), uuid},
                    {QStringLiteral("name"), enumValueName(String)},
                    {QStringLiteral("o:thingParams"), objects}},
                   addThingReturns);
    registerMethod(QStringLiteral("RemoveThing"), QStringLiteral("Removes a thing."),
                   {{QStringLiteral("thingId"), uuid}}, thingErrorReturns);
    registerMethod(QStringLiteral("ExecuteAction"),
                   QStringLiteral("Executes an action on a thing on behalf of the user; "
                                  "\"params\" is a list of {\"paramTypeId\", \"value\"}."),
                   {{QStringLiteral("thingId"), uuid},
                    {QStringLiteral("actionTypeId"), uuid},
                    {QStringLiteral("o:params"), objects}},
                   thingErrorReturns);
    registerNotification(QStringLiteral("ThingAdded"), QStringLiteral("A thing was added."),
                         {{QStringLiteral("thing"), object}});
    registerNotification(QStringLiteral("ThingRemoved"), QStringLiteral("A thing was removed."),
                         {{QStringLiteral("thingId"), uuid}});

    // The relays fire on the manager's "Handled" signals and pack the thing in the same layout
    // that GetThings uses.
    connect(thingManager, &ThingManagerImplementation::thingAddedHandled, this,
            [this](Thing *thing) {
                emit ThingAdded({{QStringLiteral("thing"), packThing(thing)}});
            });
    connect(thingManager, &ThingManagerImplementation::thingRemovedHandled, this,
            [this](const ThingId &thingId) {
                emit ThingRemoved({{QStringLiteral("thingId"), thingId.toString()}});
            });
}

QString IntegrationsHandler::name() const
{
    return QStringLiteral("Integrations");
}

JsonReply *IntegrationsHandler::GetThingClasses(const QVariantMap &params)
{
    Q_UNUSED(params)
    QVariantList thingClasses;
    for (const ThingClass &thingClass : m_thingManager->supportedThings())
        thingClasses.append(QVariantMap {{QStringLiteral("id"), thingClass.id().toString()},
                                         {QStringLiteral("name"), thingClass.name()},
                                         {QStringLiteral("displayName"), thingClass.displayName()},
                                         {QStringLiteral("interfaces"), thingClass.interfaces()}});
    return createReply({{QStringLiteral("thingClasses"), thingClasses}});
}

JsonReply *IntegrationsHandler::GetThings(const QVariantMap &params)
{
    Things things = m_thingManager->thingList();
    // With a "thingId", only that thing is listed. An unknown id answers ThingErrorThingNotFound
    // with no "things" key.
    if (params.contains(QStringLiteral("thingId"))) {
        Thing *thing = m_thingManager->thingById(params.value(QStringLiteral("thingId")).toUuid());
        if (!thing)
            return createReply(thingErrorReply(Thing::ThingErrorThingNotFound));
        things = Things({thing});
    }
    QVariantList packed;
    for (const Thing *thing : qAsConst(things))
        packed.append(packThing(thing));
    QVariantMap reply = thingErrorReply(Thing::ThingErrorNoError);
    reply.insert(QStringLiteral("things"), packed);
    return createReply(reply);
}

JsonReply *IntegrationsHandler::AddThing(const QVariantMap &params)
{
    // The manager returns a request object at once; the outcome arrives later through its finished
    // signal.
    ThingSetupInfo *info = m_thingManager->addConfiguredThing(
        params.value(QStringLiteral("thingClassId")).toUuid(),
        params.value(QStringLiteral("name")).toString(),
        unpackParams(params.value(QStringLiteral("thingParams"))));
    JsonReply *reply = createAsyncReply(QStringLiteral("AddThing"));
    // The manager's own handler of finished() ran first: on success the thing
    // is added and announced by now.
    connect(info, &IntegrationRequest::finished, reply, [info, reply] {
        QVariantMap data = thingErrorReply(info->status());
        if (!info->displayMessage().isEmpty())
            data.insert(QStringLiteral("displayMessage"), info->displayMessage());
        // thing() is read only on success, when the request holds the added thing.
        if (info->status() == Thing::ThingErrorNoError)
            data.insert(QStringLiteral("thingId"), info->thing()->id().toString());
        reply->setData(data);
        reply->finish();
    });
    return reply;
}

JsonReply *IntegrationsHandler::RemoveThing(const QVariantMap &params)
{
    // Removal answers synchronously with whatever error the manager returns, ThingErrorNoError on
    // success.
    return createReply(thingErrorReply(
        m_thingManager->removeConfiguredThing(params.value(QStringLiteral("thingId")).toUuid())));
}

JsonReply *IntegrationsHandler::ExecuteAction(const QVariantMap &params)
{
    // The action is marked as triggered by the user; a missing "params" gives an empty list.
    Action action(params.value(QStringLiteral("actionTypeId")).toUuid(),
                  params.value(QStringLiteral("thingId")).toUuid(), Action::TriggeredByUser);
    action.setParams(unpackParams(params.value(QStringLiteral("params"))));
    ThingActionInfo *info = m_thingManager->executeAction(action);
    JsonReply *reply = createAsyncReply(QStringLiteral("ExecuteAction"));
    // Connected after the manager's own handler, so actionExecuted() goes first.
    connect(info, &IntegrationRequest::finished, reply, [info, reply] {
        QVariantMap data = thingErrorReply(info->status());
        if (!info->displayMessage().isEmpty())
            data.insert(QStringLiteral("displayMessage"), info->displayMessage());
        reply->setData(data);
        reply->finish();
    });
    return reply;
}

// Packs a thing as id, name, class and plug-in ids, params, settings and a list of state type ids
// with their values.
QVariantMap IntegrationsHandler::packThing(const Thing *thing)
{
    QVariantList states;
    for (const State &state : thing->states())
        states.append(QVariantMap {{QStringLiteral("stateTypeId"), state.stateTypeId().toString()},
                                   {QStringLiteral("value"), state.value()}});
    return {{QStringLiteral("id"), thing->id().toString()},
            {QStringLiteral("name"), thing->name()},
            {QStringLiteral("thingClassId"), thing->thingClassId().toString()},
            {QStringLiteral("pluginId"), thing->pluginId().toString()},
            {QStringLiteral("params"), packParams(thing->params())},
            {QStringLiteral("settings"), packParams(thing->settings())},
            {QStringLiteral("states"), states}};
}

QVariantList IntegrationsHandler::packParams(const ParamList &params)
{
    QVariantList packed;
    for (const Param &param : params)
        packed.append(QVariantMap {{QStringLiteral("paramTypeId"), param.paramTypeId().toString()},
                                   {QStringLiteral("value"), param.value()}});
    return packed;
}

// A value that is not a list gives an empty ParamList. An entry that is not a map still adds a
// Param, with a null id and an invalid value.
ParamList IntegrationsHandler::unpackParams(const QVariant &params)
{
    ParamList unpacked;
    const QVariantList list = params.toList();
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        unpacked.append(Param(map.value(QStringLiteral("paramTypeId")).toUuid(),
                              map.value(QStringLiteral("value"))));
    }
    return unpacked;
}

// Turns the error number into its enum key name, e.g. ThingErrorNoError gives "ThingErrorNoError".
// A number with no key gives an empty string.
QVariantMap IntegrationsHandler::thingErrorReply(int thingError)
{
    return {{QStringLiteral("thingError"),
             QString::fromLatin1(QMetaEnum::fromType<Thing::ThingError>().valueToKey(thingError))}};
}

} // namespace tevraserver
