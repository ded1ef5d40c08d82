#include "mockcontrolconnection.h"
#include "fakegridlogging.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

MockControlConnection::MockControlConnection(qintptr descriptor, QObject *parent)
    : QObject(parent)
    , m_descriptor(static_cast<int>(descriptor))
    , m_readNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Write, this))
{
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MockControlConnection::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            &MockControlConnection::sendPending);

    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this]() {
        qCDebug(dcFakeGrid()) << "Closing idle control connection from" << peerAddress();
        abort();
    });
    m_idleTimer.start();
}

MockControlConnection::~MockControlConnection()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void MockControlConnection::sendAndClose(const QByteArray &reply)
{
    // The idle timer keeps running, so a client that never reads the reply does not
    // hold the connection forever.
    m_replied = true;
    m_readNotifier->setEnabled(false);
    m_unsent += reply;
    sendPending();
}

void MockControlConnection::abort()
{
    m_unsent.clear();
    end();
}

void MockControlConnection::onReadable()
{
    if (m_descriptor < 0)
        return;
    char chunk[4096];
    bool clientEnded = false;
    const int before = m_buffer.size();
    for (;;) {
        const ssize_t count = ::read(m_descriptor, chunk, sizeof chunk);
        if (count > 0) {
            m_buffer.append(chunk, static_cast<int>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            clientEnded = true;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }

    const QPointer<MockControlConnection> alive(this);
    if (m_buffer.size() > before) {
        m_idleTimer.start();
        emit bytesReceived();
        if (alive)
            takeHeads();
    }
    if (alive && clientEnded && m_descriptor >= 0)
        end();
}

void MockControlConnection::takeHeads()
{
    // A head that gets no reply leaves the connection open, and the bytes after its
    // empty line start the next request, whether they came in the same read or later.
    const QPointer<MockControlConnection> alive(this);
    while (alive && !m_replied && m_descriptor >= 0) {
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

void MockControlConnection::sendPending()
{
    while (!m_unsent.isEmpty() && m_descriptor >= 0) {
        const ssize_t sent = ::send(m_descriptor, m_unsent.constData(),
                                    static_cast<size_t>(m_unsent.size()), MSG_NOSIGNAL);
        if (sent >= 0) {
            m_unsent.remove(0, static_cast<int>(sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            m_writeNotifier->setEnabled(true);
            return;
        } else if (errno != EINTR) {
            // The client is gone; what it did not take is lost.
            m_unsent.clear();
        }
    }
    m_writeNotifier->setEnabled(false);
    if (m_replied)
        end();
}

void MockControlConnection::end()
{
    if (m_descriptor < 0)
        return;
    // Disabled rather than deleted: this may run inside a notifier's own signal.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
    deleteLater();
}

QString MockControlConnection::peerAddress() const
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (m_descriptor < 0
        || ::getpeername(m_descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return QString();
    return QHostAddress(reinterpret_cast<const sockaddr *>(&peer)).toString();
}
