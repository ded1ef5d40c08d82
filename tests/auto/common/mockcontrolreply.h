#ifndef MOCKCONTROLREPLY_H
#define MOCKCONTROLREPLY_H

#include <QByteArray>
#include <QNetworkReply>

class ControlSocket;

// A one-shot HTTP exchange with a mock control server: one connection, the request
// written once, the reply read until the server ends the connection (or its
// Content-Length is reached). It never transmits a request again.
class MockControlReply : public QNetworkReply
{
    Q_OBJECT
public:
    // The request leaves once control returns to the event loop.
    MockControlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     const QByteArray &body, QObject *parent);

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void start();
    // Ends the exchange when the received bytes hold a complete reply, or
    // unconditionally once the server has closed the connection.
    void tryToComplete(bool connectionEnded);
    bool parseHead(const QByteArray &head);
    void finishWithError(NetworkError code, const QString &message);
    void finish();

    ControlSocket *m_socket = nullptr;
    QByteArray m_requestBytes;
    QByteArray m_received;
    QByteArray m_body;
    qint64 m_readPosition = 0;
};

#endif // MOCKCONTROLREPLY_H
