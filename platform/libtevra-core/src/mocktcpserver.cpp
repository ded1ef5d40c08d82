/*
 * Each instance is kept in a process-wide list for as long as it lives. Calls are turned into
 * signals in place of socket traffic: client connects and disconnects, injected incoming data, and
 * outgoing data.
 */
#include "tevracore/mocktcpserver.h"

namespace tevraserver {

static QList<MockTcpServer *> &liveServers()
{
    // The list is created on first use. Constructors add to it and destructors remove from it, so
    // servers() returns only live instances.
    static QList<MockTcpServer *> servers;
    return servers;
}

MockTcpServer::MockTcpServer(QObject *parent)
    : QObject(parent)
{
    liveServers().append(this);
}

MockTcpServer::~MockTcpServer()
{
    liveServers().removeAll(this);
}

QList<MockTcpServer *> MockTcpServer::servers()
{
    return liveServers();
}

void MockTcpServer::clientConnected(const QUuid &clientId)
{
    emit clientAdded(clientId);
}

void MockTcpServer::clientDisconnected(const QUuid &clientId)
{
    emit clientRemoved(clientId);
}

void MockTcpServer::injectData(const QUuid &clientId, const QByteArray &data)
{
    emit dataAvailable(clientId, data);
}

void MockTcpServer::sendData(const QUuid &clientId, const QByteArray &data)
{
    emit outgoingData(clientId, data);
}

} // namespace tevraserver
