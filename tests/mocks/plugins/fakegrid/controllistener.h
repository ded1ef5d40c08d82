#ifndef CONTROLLISTENER_H
#define CONTROLLISTENER_H

#include <QTcpServer>

// A listening socket of a mock control server that hands over each accepted
// connection as its plain socket descriptor, as the server itself takes them.
class ControlListener : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

signals:
    void connectionAccepted(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;
};

#endif // CONTROLLISTENER_H
