/*
 * Implements ControlSocket as a one-shot client. It turns a QHostAddress into a socket address,
 * opens a non-blocking stream socket and starts a connect. sendPending then pushes the request,
 * and the write notifier stays enabled only while bytes are waiting or the connect is still in
 * progress. onReadable drains the socket, emits received, then emits ended on an orderly close or
 * reset and failed on any other error. close disables both notifiers and sets the descriptor to
 * -1, which onReadable checks after emitting. fail always closes before it reports.
 */
#include "controlsocket.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Maps an errno value to the nearest QNetworkReply error; any other value, including the
// EAFNOSUPPORT that send reports, becomes UnknownNetworkError.
QNetworkReply::NetworkError networkError(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return QNetworkReply::ConnectionRefusedError;
    case ETIMEDOUT:
        return QNetworkReply::TimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The address as the socket calls take it, and its length: 0 for an address of
// neither IP family.
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *storage)
{
    // Zeroing the storage leaves sin_zero, sin6_flowinfo and sin6_scope_id at 0, so only the
    // family, port and address are set below.
    std::memset(storage, 0, sizeof *storage);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof *ipv4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // Q_IPV6ADDR holds the 16 bytes in network order already, so they are copied as they
        // stand.
        std::memcpy(&ipv6->sin6_addr, bytes.c, sizeof bytes.c);
        return sizeof *ipv6;
    }
    return 0;
}

} // namespace

ControlSocket::ControlSocket(QObject *parent)
    : QObject(parent)
{ }

ControlSocket::~ControlSocket()
{
    close();
}

void ControlSocket::send(const QHostAddress &address, quint16 port, const QByteArray &bytes)
{
    sockaddr_storage peer;
    const socklen_t length = socketAddress(address, port, &peer);
    // A length of 0 means the address is neither IPv4 nor IPv6, for example a null QHostAddress;
    // that is reported as EAFNOSUPPORT before any socket is opened.
    if (length == 0) {
        fail(EAFNOSUPPORT);
        return;
    }
    // The socket is opened in the peer's family and is non-blocking, so neither connect nor send
    // stalls the event loop.
    m_descriptor = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0) {
        fail(errno);
        return;
    }
    // The notifiers are children of this object; the write notifier starts disabled because
    // sendPending enables it only when a send would block.
    m_readNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ControlSocket::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &ControlSocket::onWritable);

    // The bytes are stored before the connect so that onWritable can still send them if the
    // handshake finishes later.
    m_pending = bytes;
    // A non-blocking connect returns EINPROGRESS while the handshake runs; that case is not a
    // failure.
    if (::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&peer), length) != 0
        && errno != EINPROGRESS) {
        fail(errno);
        return;
    }
    // On the loopback the connection mostly stands already; otherwise sending waits for it.
    sendPending();
}

void ControlSocket::close()
{
    // A socket that is already closed or was never opened needs nothing, so close may run again,
    // as it does in the destructor after fail.
    if (m_descriptor < 0)
        return;
    // Disabled rather than deleted: this may run inside a notifier's own signal.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void ControlSocket::sendPending()
{
    // A partial send leaves the rest in m_pending for the next pass: with 10000 bytes and 6000
    // accepted, 4000 remain.
    while (!m_pending.isEmpty()) {
        const ssize_t sent
            = ::send(m_descriptor, m_pending.constData(), m_pending.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            m_pending.remove(0, static_cast<int>(sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Still connecting, or the send buffer is full.
            m_writeNotifier->setEnabled(true);
            return;
        } else if (errno != EINTR) {
            fail(errno);
            return;
        }
    }
    // With nothing left to send, the write notifier is disabled so it stops firing on a writable
    // socket.
    m_writeNotifier->setEnabled(false);
}

void ControlSocket::onWritable()
{
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect, for example ECONNREFUSED; when it is
    // 0 the pending bytes go out.
    if (::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        fail(error);
        return;
    }
    sendPending();
}

void ControlSocket::onReadable()
{
    QByteArray bytes;
    char buffer[4096];
    // The loop reads until the socket would block, so one notification drains everything that has
    // arrived.
    int error = EAGAIN;
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<int>(count));
            continue;
        }
        // A count of 0 is the peer's orderly shutdown and is recorded as error 0; EINTR retries,
        // and any other errno ends the loop.
        if (count == 0 || errno != EINTR) {
            error = count == 0 ? 0 : errno;
            break;
        }
    }
    // Only EAGAIN or EWOULDBLOCK mean the connection is still open; in every other case the read
    // notifier is disabled so that a finished socket does not keep firing.
    const bool connectionGoesOn = error == EAGAIN || error == EWOULDBLOCK;
    if (!connectionGoesOn)
        m_readNotifier->setEnabled(false);
    if (!bytes.isEmpty())
        emit received(bytes);
    // The receiver may have closed the socket on what it received.
    if (m_descriptor < 0 || connectionGoesOn)
        return;
    // Both an orderly close and ECONNRESET count as the server ending the exchange and emit ended
    // rather than failed.
    if (error == 0 || error == ECONNRESET)
        emit ended();
    else
        fail(error);
}

void ControlSocket::fail(int error)
{
    // The socket is closed before failed is emitted, so handlers already see it closed;
    // qt_error_string supplies the system's text for the errno.
    close();
    emit failed(networkError(error), qt_error_string(error));
}
