#ifndef TEVRACORE_JSONRPCHANDLER_H
#define TEVRACORE_JSONRPCHANDLER_H

#include <tevra/jsonhandler.h>

namespace tevraserver {

class JsonRpcServerImplementation;
class TevraConfiguration;

// The namespace "JSONRPC": who the server is, what it serves, and which
// notifications a client receives.
class JsonRpcHandler : public JsonHandler
{
    Q_OBJECT
public:
    JsonRpcHandler(JsonRpcServerImplementation *server, const TevraConfiguration *configuration,
                   QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *Hello(const QVariantMap &params, const JsonContext &context);
    Q_INVOKABLE JsonReply *SetNotificationStatus(const QVariantMap &params,
                                                 const JsonContext &context);
    Q_INVOKABLE JsonReply *Introspect(const QVariantMap &params);

private:
    JsonRpcServerImplementation *m_server;
    const TevraConfiguration *m_configuration;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONRPCHANDLER_H
