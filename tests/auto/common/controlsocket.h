#ifndef CONTROLSOCKET_H
#define CONTROLSOCKET_H

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkReply>
#include <QObject>

class QSocketNotifier;

// The client side of one mock control exchange on a plain non-blocking TCP socket:
// connect, send the request once, take what the server sends until it ends the
// connection. The simulation makes a control request every replayed minute, and
// this costs a fraction of the system calls and the work of a QTcpSocket.
class ControlSocket : public QObject
{
    Q_OBJECT
public:
    explicit ControlSocket(QObject *parent = nullptr);
    ~ControlSocket() override;

    // Connects to the address and sends the bytes, as soon as the connection stands.
    void send(const QHostAddress &address, quint16 port, const QByteArray &bytes);
    // Ends the connection at once; nothing more is reported.
    void close();

signals:
    void received(const QByteArray &bytes);
    // The server ended the connection (closed or reset it).
    void ended();
    void failed(QNetworkReply::NetworkError error, const QString &message);

private:
    void sendPending();
    void onWritable();
    void onReadable();
    void fail(int error);

    int m_descriptor = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending;
};

#endif // CONTROLSOCKET_H
