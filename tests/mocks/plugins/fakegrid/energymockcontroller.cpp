/*
 * Serves one thing's HTTP control interface on loopback: IPv4 always, and IPv6 on the same port
 * when that is available. Accepted sockets become MockControlConnection objects. These are kept in
 * least-recently-active order and capped at maxConnections by aborting the oldest. Each received
 * request head is routed by path. /setstates emits the query for the plug-in to apply,
 * /actionhistory returns the actions recorded through logActionExecuted() as JSON,
 * /clearactionhistory empties that record, and any other path gets an info page. An accept error
 * pauses a server, and a timer restarts it on a duplicate of its listening descriptor.
 */
#include "energymockcontroller.h"
#include "fakegridlogging.h"
#include "mockcontrolconnection.h"
#include "mockcontrolrequest.h"

#include <tevra/thing.h>

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

EnergyMockController::EnergyMockController(Thing *thing, QObject *parent)
    : QTcpServer(parent)
    , m_thing(thing)
{
    // Hooked up before listen(), so the IPv4 server can recover from its very first accept error.
    recoverFromAcceptErrors(this);
}

EnergyMockController::~EnergyMockController()
{
    close();
}

bool EnergyMockController::listenOnLoopback(quint16 port)
{
    // Only the IPv4 failure is fatal; a failed IPv6 listen still returns true with IPv4 alone.
    if (!listen(QHostAddress::LocalHost, port))
        return false;

    m_ipv6Server = new QTcpServer(this);
    if (!m_ipv6Server->listen(QHostAddress::LocalHostIPv6, port)) {
        qCDebug(dcFakeGrid()) << "No IPv6 loopback control server for" << m_thing->name() << ":"
                              << m_ipv6Server->errorString();
        delete m_ipv6Server;
        m_ipv6Server = nullptr;
        return true;
    }
    recoverFromAcceptErrors(m_ipv6Server);
    // The IPv6 server keeps QTcpServer's own pending queue, so the queue is drained here into the
    // same list and cap as the IPv4 connections.
    connect(m_ipv6Server, &QTcpServer::newConnection, this, [this]() {
        while (m_ipv6Server->hasPendingConnections())
            acceptConnection(m_ipv6Server->nextPendingConnection());
    });
    return true;
}

QByteArray EnergyMockController::generateHeader() const
{
    // No Content-Length is sent, so the client reads the body until sendAndClose() closes the
    // connection.
    return QByteArrayLiteral("HTTP/1.0 200 Ok\r\n"
                             "Content-Type: text/html; charset=\"utf-8\"\r\n"
                             "\r\n");
}

QByteArray EnergyMockController::generateJsonResponse(const QJsonDocument &document) const
{
    const QByteArray json = document.toJson(QJsonDocument::Compact);
    // The length is the compact JSON's size in bytes, so for "{}" the header says 2.
    return QByteArrayLiteral("HTTP/1.0 200 Ok\r\n"
                             "Content-Type: application/json\r\n"
                             "Content-Length: ")
        + QByteArray::number(json.size()) + QByteArrayLiteral("\r\n\r\n") + json;
}

QByteArray EnergyMockController::generateWebPage() const
{
    // The multi-argument arg() substitutes in one pass, so a name holding "%2" stays as it is.
    const QString body = QStringLiteral("<html><body><h1>Mock device Controller</h1>\n"
                                        "<hr><h2>Device Information</h2>Name: %1<br>ID: %2<br>"
                                        "DeviceClass ID: %3<br>"
                                        "</body></html>\n")
                             .arg(m_thing->name().toHtmlEscaped(), m_thing->id().toString(),
                                  m_thing->thingClassId().toString());
    return generateHeader() + body.toUtf8();
}

void EnergyMockController::logActionExecuted(const ActionType &actionType, const Action &action)
{
    // Integer division truncates, so 1500 ms after the epoch gives the timestamp 1.
    const quint32 timestamp = static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() / 1000);
    m_actionHistory.append({timestamp, actionType, action});
}

QVariantList EnergyMockController::actionHistory() const
{
    QVariantList history;
    for (const ExecutedAction &executed : m_actionHistory) {
        QVariantList params;
        // Each param's name comes from the recorded action type, matched by the param's type id.
        for (const Param &param : executed.action.params()) {
            params.append(QVariantMap {
                {QStringLiteral("paramTypeId"), QVariant::fromValue<QUuid>(param.paramTypeId())},
                {QStringLiteral("value"), param.value()},
                {QStringLiteral("name"),
                 executed.actionType.paramTypes().findById(param.paramTypeId()).name()},
            });
        }
        history.append(QVariantMap {
            {QStringLiteral("timestamp"), executed.timestamp},
            {QStringLiteral("actionTypeId"),
             QVariant::fromValue<QUuid>(executed.action.actionTypeId())},
            {QStringLiteral("name"), executed.actionType.name()},
            {QStringLiteral("displayName"), executed.actionType.displayName()},
            {QStringLiteral("params"), params},
        });
    }
    return history;
}

void EnergyMockController::incomingConnection(qintptr socketDescriptor)
{
    auto socket = new QTcpSocket();
    // The socket has no parent, so it is deleted here when it cannot take the descriptor.
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        qCWarning(dcFakeGrid()) << "Could not accept a control connection for" << m_thing->name()
                                << ":" << socket->errorString();
        delete socket;
        return;
    }
    acceptConnection(socket);
}

void EnergyMockController::acceptConnection(QTcpSocket *socket)
{
    // Making room before the append keeps the list at most maxConnections long.
    if (m_connections.count() >= maxConnections)
        closeLongestIdleConnection();

    auto connection = new MockControlConnection(socket, this);
    m_connections.append(connection);
    // Moving a connection to the end on each arrival of bytes keeps the list ordered by last
    // activity. For example, A, B, C becomes A, C, B when B receives, and a full list then loses
    // A.
    connect(connection, &MockControlConnection::bytesReceived, this, [this, connection]() {
        m_connections.removeOne(connection);
        m_connections.append(connection);
    });
    // Without this, a connection that closes itself would leave a dangling pointer in the list.
    connect(connection, &QObject::destroyed, this,
            [this, connection]() { m_connections.removeOne(connection); });
    connect(connection, &MockControlConnection::headReceived, this,
            &EnergyMockController::onRequestReceived);
    connect(connection, &MockControlConnection::headTooLarge, this, [this]() {
        qCWarning(dcFakeGrid()) << "Could not parse payload: the request head for"
                                << m_thing->name() << "exceeds"
                                << MockControlConnection::maxHeadSize
                                << "bytes, closing the connection";
    });
}

void EnergyMockController::closeLongestIdleConnection()
{
    qCWarning(dcFakeGrid()) << "The control server of" << m_thing->name() << "holds"
                            << maxConnections
                            << "connections, closing the one idle longest for a new one";
    // This is reached only from acceptConnection() when the list is full. takeFirst() has already
    // removed the entry, so the later destroyed handler finds nothing to remove.
    m_connections.takeFirst()->abort();
}

void EnergyMockController::recoverFromAcceptErrors(QTcpServer *server)
{
    // The server pauses itself on an accept error; left alone it would never accept again.
    connect(server, &QTcpServer::acceptError, this, [this, server]() {
        qCWarning(dcFakeGrid()) << "The control server of" << m_thing->name()
                                << "could not accept a connection:" << server->errorString()
                                << "- trying again in" << acceptRetryInterval << "ms";
        restartAcceptingLater(server);
    });
}

void EnergyMockController::restartAcceptingLater(QTcpServer *server)
{
    // Because the server is the timer's context, the retry is dropped if the server is deleted
    // first.
    QTimer::singleShot(acceptRetryInterval, server, [this, server]() { restartAccepting(server); });
}

void EnergyMockController::restartAccepting(QTcpServer *server)
{
    // Qt's socket engine keeps the first error it met and reports it again at the end of
    // every later accept round, which would pause the server again each time. A fresh
    // engine on the same listening socket starts clean and keeps the connections that
    // wait in the kernel's queue.
    const int listening = fcntl(static_cast<int>(server->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // The duplicate fails when the process is out of descriptors, which is a common cause of the
    // accept error, so the same interval is waited again.
    if (listening < 0) {
        qCWarning(dcFakeGrid()) << "The control server of" << m_thing->name()
                                << "still has no file descriptor to spare: trying again in"
                                << acceptRetryInterval << "ms";
        restartAcceptingLater(server);
        return;
    }
    // The duplicate is taken before close() so that the kernel socket, and its queue, stays open.
    server->close();
    // If adopting fails, the duplicate is closed so that it does not leak, and the server stays
    // closed.
    if (!server->setSocketDescriptor(listening)) {
        qCWarning(dcFakeGrid()) << "The control server of" << m_thing->name()
                                << "stopped listening:" << server->errorString();
        ::close(listening);
    }
}

void EnergyMockController::onRequestReceived(const QByteArray &head)
{
    // The cast is valid because this slot is connected only to headReceived of
    // MockControlConnection objects.
    auto connection = qobject_cast<MockControlConnection *>(sender());
    const MockControlRequest request(head);
    if (!request.hasHttpVersion()) {
        qCWarning(dcFakeGrid()) << "Unknown HTTP version:" << request.version()
                                << "in a request for" << m_thing->name();
        // No reply is sent here, and the connection is left open.
        return;
    }

    const QString path = request.path();
    if (path == QLatin1String("/setstates")) {
        qCDebug(dcFakeGrid()) << "Set states called" << request.method() << path
                              << request.query().toString();
        // The handler sets the states inside this emission, before the reply leaves.
        emit updateStateRequestReceived(request.query());
        // The reply carries only the header, with an empty body.
        connection->sendAndClose(generateHeader());
    } else if (path == QLatin1String("/actionhistory")) {
        connection->sendAndClose(generateJsonResponse(QJsonDocument::fromVariant(actionHistory())));
    } else if (path == QLatin1String("/clearactionhistory")) {
        m_actionHistory.clear();
        connection->sendAndClose(generateHeader());
    } else {
        // Every unmatched path, including "/", gets the page.
        connection->sendAndClose(generateWebPage());
    }
}
