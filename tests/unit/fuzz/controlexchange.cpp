/*
 * Drives one client exchange with a mock control server over TCP. It connects, writes each piece
 * with a pause after it so the server reads the pieces separately, and then collects the reply
 * until the server closes or the wait ends. waitFor runs a local event loop that ends on a
 * time-out, the awaited signal or a socket error. While the loop runs, the server, which shares
 * the thread, keeps serving.
 */
#include "controlexchange.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Runs the event loop until the signal comes or the time is up.
template<typename Signal>
void waitFor(QTcpSocket &socket, Signal signal, int waitMs)
{
    QEventLoop loop;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket, signal, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    loop.exec();
}

// Long enough for the server to take a piece in a read of its own.
const int pieceGapMs = 15;

} // namespace

namespace ControlExchange {

ControlOutcome run(quint16 port, const QList<QByteArray> &pieces, int waitMs)
{
    ControlOutcome outcome;
    QTcpSocket socket;
    // Bytes are gathered during every nested wait, so reply data that arrives between pieces is
    // kept as well as data read at the end.
    QObject::connect(&socket, &QTcpSocket::readyRead,
                     [&socket, &outcome] { outcome.reply.append(socket.readAll()); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The wait is skipped when the socket already reports a connection.
    if (socket.state() != QAbstractSocket::ConnectedState)
        waitFor(socket, &QTcpSocket::connected, waitMs);
    outcome.connected = socket.state() == QAbstractSocket::ConnectedState;
    if (!outcome.connected)
        return outcome;

    for (int i = 0; i < pieces.count(); ++i) {
        socket.write(pieces.at(i));
        socket.flush();
        // There is no pause after the last piece, because the wait for the server's close follows
        // instead.
        if (i == pieces.count() - 1)
            break;
        QEventLoop gap;
        QTimer::singleShot(pieceGapMs, &gap, &QEventLoop::quit);
        gap.exec();
        // A server that closed after an earlier piece gets no further pieces.
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        waitFor(socket, &QTcpSocket::disconnected, waitMs);
    outcome.reply.append(socket.readAll());
    // This is true whenever the socket is no longer connected, so a wait that ended in an error
    // also counts as closed.
    outcome.closedByServer = socket.state() != QAbstractSocket::ConnectedState;
    // abort drops the connection at once, so a connection the server left open does not linger
    // into the next case.
    socket.abort();
    return outcome;
}

} // namespace ControlExchange
