#ifndef ENERGYMOCKCONTROLLER_H
#define ENERGYMOCKCONTROLLER_H

#include <QJsonDocument>
#include <QTcpServer>
#include <QUrlQuery>
#include <QVariantList>

#include <tevra/action.h>
#include <tevra/actiontype.h>
#include <tevra/event.h>

class Thing;
class MockControlConnection;

// The control server of one mock thing: a minimal HTTP/1.0 server through which tests
// set the thing's states ("/setstates") and read or clear the history of the actions
// executed on it ("/actionhistory", "/clearactionhistory"). One request per connection.
class EnergyMockController : public QTcpServer
{
    Q_OBJECT
public:
    // Clients send one request at a time and the connection ends with the reply, so only
    // idle or stalled clients come near this; it bounds the file descriptors that they
    // can take from the core's process (even 20 things stay far below the usual 1024).
    static constexpr int maxConnections = 16;
    // An accept error such as running out of file descriptors stops the server from
    // accepting; it tries again after this many milliseconds.
    static constexpr int acceptRetryInterval = 500;

    EnergyMockController(Thing *thing, QObject *parent);
    ~EnergyMockController() override;

    // Listens on 127.0.0.1, and on ::1 where the host has it. The servers answer
    // anybody without authentication, so they never listen beyond the loopback.
    bool listenOnLoopback(quint16 port);

    QByteArray generateHeader() const;
    QByteArray generateJsonResponse(const QJsonDocument &document) const;
    QByteArray generateWebPage() const;

    void logActionExecuted(const ActionType &actionType, const Action &action);

signals:
    void generateEvent(const Event &event);
    void updateStateRequestReceived(const QUrlQuery &query);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void onRequestReceived(const QByteArray &head);

private:
    // Kept as executed and turned into JSON only when asked for: an action is
    // executed far more often than the history is read.
    struct ExecutedAction
    {
        quint32 timestamp; // s since the epoch
        ActionType actionType;
        Action action;
    };

    QVariantList actionHistory() const;
    void acceptConnection(QTcpSocket *socket);
    void closeLongestIdleConnection();
    void recoverFromAcceptErrors(QTcpServer *server);
    void restartAcceptingLater(QTcpServer *server);
    void restartAccepting(QTcpServer *server);

    Thing *m_thing = nullptr;
    QList<ExecutedAction> m_actionHistory;
    QTcpServer *m_ipv6Server = nullptr;
    // Open connections, the one idle longest first.
    QList<MockControlConnection *> m_connections;
};

#endif // ENERGYMOCKCONTROLLER_H
