#ifndef CONTROLEXCHANGE_H
#define CONTROLEXCHANGE_H

#include <QByteArray>
#include <QList>

// One TCP connection to a mock control server on 127.0.0.1: the bytes are
// written in the given pieces, each piece reaching the server in a read of
// its own, then the reply is collected until the server closes the
// connection or the wait ends. Every wait runs the event loop, which is also
// the server's.
struct ControlOutcome
{
    bool connected = false;
    bool closedByServer = false;
    QByteArray reply;

    bool operator==(const ControlOutcome &other) const
    {
        return connected == other.connected && closedByServer == other.closedByServer
            && reply == other.reply;
    }
};

namespace ControlExchange {

ControlOutcome run(quint16 port, const QList<QByteArray> &pieces, int waitMs);

} // namespace ControlExchange

#endif // CONTROLEXCHANGE_H
