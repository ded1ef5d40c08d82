/*
 * Serves the "JSONRPC" namespace, whose three methods are registered with PermissionScopeNone.
 * Hello reports the server's identity from the configuration and the application version, and can
 * store a locale for the client. SetNotificationStatus changes the set of namespaces whose
 * notifications the server sends this client. Introspect returns the schema that the server
 * gathers from all handlers. The methods that take a JsonContext get the calling client's id and
 * stored locale from it.
 */
#include "jsonrpchandler.h"

#include "tevraconfiguration.h"
#include "tevracore/jsonrpcserverimplementation.h"

#include <QCoreApplication>

namespace tevraserver {

JsonRpcHandler::JsonRpcHandler(JsonRpcServerImplementation *server,
                               const TevraConfiguration *configuration, QObject *parent)
    : JsonHandler(parent)
    , m_server(server)
    , m_configuration(configuration)
{
    const QString string = enumValueName(String);
    registerMethod(QStringLiteral("Hello"),
                   QStringLiteral("Introduces the client (optionally with its locale) and returns "
                                  "the server's identity and the experiences it serves."),
                   {{QStringLiteral("o:locale"), string}},
                   {{QStringLiteral("server"), string},
                    {QStringLiteral("name"), string},
                    {QStringLiteral("version"), string},
                    {QStringLiteral("uuid"), enumValueName(Uuid)},
                    {QStringLiteral("language"), string},
                    {QStringLiteral("locale"), string},
                    {QStringLiteral("o:experiences"), QVariantList {enumValueName(Object)}}},
                   Types::PermissionScopeNone);
    registerMethod(QStringLiteral("SetNotificationStatus"),
                   QStringLiteral("Chooses the namespaces whose notifications the client "
                                  "receives: \"enabled\" true for all, false for none, or the "
                                  "list \"namespaces\"."),
                   {{QStringLiteral("o:enabled"), enumValueName(Bool)},
                    {QStringLiteral("o:namespaces"), QVariantList {string}}},
                   {{QStringLiteral("namespaces"), QVariantList {string}}},
                   Types::PermissionScopeNone);
    registerMethod(QStringLiteral("Introspect"),
                   QStringLiteral("Returns every method, notification, enum and object the "
                                  "server knows."),
                   {},
                   {{QStringLiteral("methods"), enumValueName(Object)},
                    {QStringLiteral("notifications"), enumValueName(Object)},
                    {QStringLiteral("enums"), enumValueName(Object)},
                    {QStringLiteral("objects"), enumValueName(Object)}},
                   Types::PermissionScopeNone);
}

QString JsonRpcHandler::name() const
{
    return QStringLiteral("JSONRPC");
}

JsonReply *JsonRpcHandler::Hello(const QVariantMap &params, const JsonContext &context)
{
    // The stored locale of the client is used unless "locale" is given. A given locale is both
    // answered and stored, so later requests and notifications use it.
    QLocale locale = context.locale();
    if (params.contains(QStringLiteral("locale"))) {
        locale = QLocale(params.value(QStringLiteral("locale")).toString());
        m_server->setClientLocale(context.clientId(), locale);
    }
    // "language" is the server's own configured locale, "locale" the one in effect for this
    // client.
    QVariantMap reply {{QStringLiteral("server"), QStringLiteral("tevra")},
                       {QStringLiteral("name"), m_configuration->serverName()},
                       {QStringLiteral("version"), QCoreApplication::applicationVersion()},
                       {QStringLiteral("uuid"), m_configuration->serverUuid().toString()},
                       {QStringLiteral("language"), m_configuration->locale().name()},
                       {QStringLiteral("locale"), locale.name()}};
    const QVariantList experiences = m_server->experiences();
    // The key is left out when no experience is registered, which its "o:" schema allows.
    if (!experiences.isEmpty())
        reply.insert(QStringLiteral("experiences"), experiences);
    return createReply(reply);
}

JsonReply *JsonRpcHandler::SetNotificationStatus(const QVariantMap &params,
                                                 const JsonContext &context)
{
    // "enabled" true picks the namespaces registered at the time of the call, so a namespace
    // registered later is not included.
    if (params.contains(QStringLiteral("enabled")))
        m_server->setNotificationNamespaces(context.clientId(),
                                            params.value(QStringLiteral("enabled")).toBool()
                                                ? m_server->namespaces()
                                                : QStringList());
    // Applied after "enabled", so it wins. With "enabled" false and "namespaces" ["Integrations"],
    // the client receives only Integrations.
    if (params.contains(QStringLiteral("namespaces")))
        m_server->setNotificationNamespaces(
            context.clientId(), params.value(QStringLiteral("namespaces")).toStringList());
    // The reply lists the namespaces now in effect; for an unknown client the setters do nothing
    // and the list is empty.
    return createReply(
        {{QStringLiteral("namespaces"), m_server->notificationNamespaces(context.clientId())}});
}

JsonReply *JsonRpcHandler::Introspect(const QVariantMap &params)
{
    Q_UNUSED(params)
    return createReply(m_server->introspect());
}

} // namespace tevraserver
