#ifndef JSONRPCPROBE_H
#define JSONRPCPROBE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>

namespace tevraserver {
class MockTcpServer;
}

// A client of its own on the core's in-process JSON-RPC transport that sends
// raw lines, so that it can send what a well-behaved client never would (ids
// of any JSON kind, numbers beyond 32 bits, broken JSON), and waits for the
// reply with a time-out.
class JsonRpcProbe : public QObject
{
    Q_OBJECT
public:
    JsonRpcProbe(tevraserver::MockTcpServer *transport, int replyTimeoutMs,
                 QObject *parent = nullptr);
    ~JsonRpcProbe() override;

    // Sends one line and returns the first message that is not a notification,
    // as raw bytes; empty when none came within the time-out. After a lost
    // reply the probe continues as a new client, so that a half-read line of
    // this case cannot swallow the next one.
    QByteArray exchange(const QByteArray &line);

    // A request with a plain integer id; the parsed reply, invalid when none came.
    QVariantMap call(const QString &method, const QVariantMap &params);

    // The compact JSON text of a request with this id (any JSON value).
    static QByteArray requestLine(const QVariant &id, const QString &method,
                                  const QVariantMap &params);

private:
    void connectClient();

    tevraserver::MockTcpServer *m_transport;
    int m_replyTimeoutMs;
    QUuid m_clientId;
    QList<QByteArray> m_replies;
    int m_nextId = 1;
};

#endif // JSONRPCPROBE_H
