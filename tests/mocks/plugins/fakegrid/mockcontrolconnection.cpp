#include "mockcontrolconnection.h"
#include "fakegridlogging.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

MockControlConnection::MockControlConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &MockControlConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &MockControlConnection::deleteLater);

    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this]() {
        qCDebug(dcFakeGrid()) << "Closing idle control connection from"
                              << m_socket->peerAddress().toString();
        abort();
    });
    m_idleTimer.start();
}

void MockControlConnection::sendAndClose(const QByteArray &reply)
{
    m_socket->write(reply);
    // close() flushes what was written before it ends the connection; the idle timer keeps
    // running, so a client that never reads the reply does not hold the connection forever.
    m_socket->close();
}

void MockControlConnection::abort()
{
    m_socket->abort();
    deleteLater();
}

void MockControlConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    m_idleTimer.start();
    emit bytesReceived();

    // A head that gets no reply leaves the connection open, and the bytes after its
    // empty line start the next request, whether they came in the same read or later.
    const QPointer<MockControlConnection> alive(this);
    while (alive && m_socket->isOpen()) {
        const int headEnd = m_buffer.indexOf("\r\n\r\n");
        // Before the end has come, the last three bytes may already belong to the empty line.
        const int headSize = headEnd >= 0 ? headEnd : m_buffer.size() - 3;
        if (headSize > maxHeadSize) {
            emit headTooLarge();
            m_buffer.clear();
            abort();
            return;
        }
        if (headEnd < 0)
            return;

        const QByteArray head = m_buffer.left(headEnd);
        m_buffer.remove(0, headEnd + 4);
        emit headReceived(head);
    }
}
