#ifndef MOCKCONTROLCONNECTION_H
#define MOCKCONTROLCONNECTION_H

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client connection of a mock control server. Collects the bytes of a request
// until its head is complete, however the client's TCP segments split it, and
// closes connections whose head grows too large or that stay idle.
class MockControlConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxHeadSize = 8192;
    static constexpr int idleTimeout = 30000;

    // Takes ownership of the connected socket.
    MockControlConnection(QTcpSocket *socket, QObject *parent);

    // Writes the reply and ends the connection once it has been sent.
    void sendAndClose(const QByteArray &reply);
    // Ends the connection at once, dropping whatever is unsent.
    void abort();

signals:
    // The client sent something, so the connection is not idle.
    void bytesReceived();
    // The bytes of a request before its empty line. Unless the receiver answers, the
    // connection stays open and the next request starts after that line.
    void headReceived(const QByteArray &head);
    // Emitted before the connection is closed for an oversized head.
    void headTooLarge();

private slots:
    void onReadyRead();

private:
    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    QTimer m_idleTimer;
};

#endif // MOCKCONTROLCONNECTION_H
