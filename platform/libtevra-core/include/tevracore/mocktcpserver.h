#ifndef TEVRACORE_MOCKTCPSERVER_H
#define TEVRACORE_MOCKTCPSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUuid>

namespace tevraserver {

// The core's in-process JSON-RPC transport. Clients are identified by a UUID;
// they connect with clientConnected() and send with injectData(). Every
// message the core sends (one compact JSON object followed by "\n") comes out
// as one outgoingData() emission.
class MockTcpServer : public QObject
{
    Q_OBJECT
public:
    explicit MockTcpServer(QObject *parent = nullptr);
    ~MockTcpServer() override;

    // The live transports, oldest first.
    static QList<MockTcpServer *> servers();

    void clientConnected(const QUuid &clientId);
    void clientDisconnected(const QUuid &clientId);
    // Data from a client to the core; messages end with "\n".
    void injectData(const QUuid &clientId, const QByteArray &data);

    // Used by the core: one message to a client.
    void sendData(const QUuid &clientId, const QByteArray &data);

signals:
    void outgoingData(const QUuid &clientId, const QByteArray &data);

    // For the core.
    void clientAdded(const QUuid &clientId);
    void clientRemoved(const QUuid &clientId);
    void dataAvailable(const QUuid &clientId, const QByteArray &data);
};

} // namespace tevraserver

#endif // TEVRACORE_MOCKTCPSERVER_H
