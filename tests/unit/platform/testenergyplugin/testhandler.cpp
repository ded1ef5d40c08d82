/*
 * Defines two JSON-RPC methods that reply with their params unchanged, so the server's param
 * validation can be checked. Configure declares a registered object, each basic value type, an
 * enum reference and a list of ids. Broken refers to a type that is never registered. The
 * constructor registers the enum and the object type before declaring the methods that use them.
 */
#include "testhandler.h"

#include "testconfig.h"

TestHandler::TestHandler(QObject *parent)
    : JsonHandler(parent)
{
    registerEnum<TestConfig::TestMode>();
    registerObject<TestConfig>();
    registerMethod(QStringLiteral("Configure"), QStringLiteral("Echoes valid params."),
                   {{QStringLiteral("config"), objectRef<TestConfig>()},
                    {QStringLiteral("o:maxCurrent"), enumValueName(Double)},
                    {QStringLiteral("o:count"), enumValueName(Uint)},
                    {QStringLiteral("o:offset"), enumValueName(Int)},
                    {QStringLiteral("o:enabled"), enumValueName(Bool)},
                    {QStringLiteral("o:energyError"), QStringLiteral("$ref:EnergyError")},
                    {QStringLiteral("o:thingIds"), QVariantList {enumValueName(Uuid)}}},
                   {});
    registerMethod(QStringLiteral("Broken"), QStringLiteral("Refers to a type nobody registers."),
                   {{QStringLiteral("o:value"), QStringLiteral("$ref:Unregistered")}}, {});
}

QString TestHandler::name() const
{
    return QStringLiteral("PlatformTest");
}

JsonReply *TestHandler::Configure(const QVariantMap &params)
{
    return createReply(params);
}

JsonReply *TestHandler::Broken(const QVariantMap &params)
{
    return createReply(params);
}
