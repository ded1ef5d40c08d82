/*
 * Only constructs the server as a QObject under the given parent.
 */
#include "tevra/jsonrpcserver.h"

JsonRpcServer::JsonRpcServer(QObject *parent)
    : QObject(parent)
{ }
