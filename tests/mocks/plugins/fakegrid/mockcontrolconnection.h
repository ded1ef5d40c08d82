#ifndef MOCKCONTROLCONNECTION_H
#define MOCKCONTROLCONNECTION_H

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// One client connection of a mock control server. Collects the bytes of a request
// until its head is complete, however the client's TCP segments split it, and
// closes connections whose head grows too large or that stay idle. It works on the
// plain socket: a control request comes every replayed minute of the simulation,
// and a QTcpSocket would cost each of them several system calls more.
class MockControlConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxHeadSize = 8192;
    static constexpr int idleTimeout = 30000;

    // Takes ownership of the connected socket, which must not block.
    MockControlConnection(qintptr descriptor, QObject *parent);
    ~MockControlConnection() override;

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

private:
    void onReadable();
    void takeHeads();
    void sendPending();
    // Closes the socket and lets the connection go once control is back in the event loop.
    void end();
    QString peerAddress() const;

    int m_descriptor = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_buffer;
    QByteArray m_unsent;
    // Set once the reply has been handed over: nothing more is read.
    bool m_replied = false;
    QTimer m_idleTimer;
};

#endif // MOCKCONTROLCONNECTION_H
