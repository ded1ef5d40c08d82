#ifndef TEVRA_JSONRPCSERVER_H
#define TEVRA_JSONRPCSERVER_H

#include <QObject>

class JsonHandler;

// The core's JSON-RPC server as experiences see it. Implemented by the core.
class JsonRpcServer : public QObject
{
    Q_OBJECT
public:
    explicit JsonRpcServer(QObject *parent = nullptr);

    // From now on the server serves handler->name() as a namespace: it answers
    // its methods (after validating the params against the registration), sends
    // its notifications to subscribed clients and lists it in "JSONRPC.Hello"
    // under "experiences" as {"name": handler->name(), "version": "<major>.<minor>"}.
    // The handler stays owned by the caller; the server forgets it when it is
    // destroyed. Returns false (with a warning) for a namespace already served.
    virtual bool registerJsonHandler(JsonHandler *handler, int major, int minor) = 0;
};

#endif // TEVRA_JSONRPCSERVER_H
