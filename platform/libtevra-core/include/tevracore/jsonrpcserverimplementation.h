#ifndef TEVRACORE_JSONRPCSERVERIMPLEMENTATION_H
#define TEVRACORE_JSONRPCSERVERIMPLEMENTATION_H

#include "tevracore/jsonmessageframer.h"

#include <tevra/jsonrpcserver.h>

#include <QHash>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <optional>

class JsonHandler;
class JsonReply;

namespace tevraserver {

class MockTcpServer;

// The core's JSON-RPC server on its in-process transport.
//
// Requests are newline-terminated JSON objects {"id", "method": "NS.Method",
// "params"}; each is processed from the event loop. Replies are
// {"id", "status": "success", "params"} or {"id", "status": "error", "error"},
// with the request's id as sent (a JSON integer within 64 bits), or -1 where
// the request has no such id;
// notifications {"id", "notification": "NS.Name", "params"} go to the clients
// that enabled their namespace. A request whose params do not fit the
// method's registration is refused before the method runs. A message that is
// no JSON object, or too long (see JsonMessageFramer), gets an error reply with
// the id -1; the client's next message is served.
class JsonRpcServerImplementation : public JsonRpcServer
{
    Q_OBJECT
public:
    JsonRpcServerImplementation(MockTcpServer *transport, const QLocale &defaultLocale,
                                QObject *parent = nullptr);

    // An experience's namespace, listed in "JSONRPC.Hello" under "experiences".
    bool registerJsonHandler(JsonHandler *handler, int major, int minor) override;
    // One of the core's own namespaces.
    bool registerCoreHandler(JsonHandler *handler);

    // {"name", "version"} of every experience namespace, in registration order.
    QVariantList experiences() const;
    // Methods, notifications, enums and objects of every namespace.
    QVariantMap introspect() const;

    QStringList notificationNamespaces(const QUuid &clientId) const;
    void setNotificationNamespaces(const QUuid &clientId, const QStringList &namespaces);
    QStringList namespaces() const;
    void setClientLocale(const QUuid &clientId, const QLocale &locale);

private slots:
    void onNotification(const QVariantMap &params);

private:
    struct HandlerEntry
    {
        QPointer<JsonHandler> handler;
        QString version;
        bool experience = false;
    };
    struct Client
    {
        JsonMessageFramer framer;
        QSet<QString> namespaces;
        QLocale locale;
    };

    bool addHandler(JsonHandler *handler, const QString &version, bool experience);
    void onClientAdded(const QUuid &clientId);
    void onClientRemoved(const QUuid &clientId);
    // Tells every handler whether a client receives its notifications, so that a handler
    // can leave costly notifications unbuilt while nobody listens.
    void updateNotificationReceivers();
    void onDataAvailable(const QUuid &clientId, const QByteArray &data);
    void postMessage(const QUuid &clientId, const JsonMessageFramer::Message &message);
    void processMessage(const QUuid &clientId, const JsonMessageFramer::Message &message);
    // The message as a JSON object, or none after the error reply.
    std::optional<QVariantMap> parseRequest(const QUuid &clientId,
                                            const JsonMessageFramer::Message &message);
    JsonReply *invokeMethod(JsonHandler *handler, const QString &method, const QVariantMap &params,
                            const QUuid &clientId);
    QString validate(JsonHandler *handler, const QString &method, const QVariantMap &params) const;
    void sendReply(const QUuid &clientId, qint64 id, const QVariantMap &params);
    void sendError(const QUuid &clientId, qint64 id, const QString &error);
    // The message with "id" added.
    void send(const QUuid &clientId, qint64 id, const QVariantMap &message);

    MockTcpServer *m_transport;
    QLocale m_defaultLocale;
    QList<QString> m_namespaceOrder;
    QHash<QString, HandlerEntry> m_handlers;
    QHash<QUuid, Client> m_clients;
    int m_notificationId = 0;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONRPCSERVERIMPLEMENTATION_H
