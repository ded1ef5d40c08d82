/*
 * Routes JSON-RPC messages between transport clients and registered handlers. Each client's bytes
 * go through its own JsonMessageFramer, and each message is posted to the event loop. It is then
 * parsed, checked for an integer id, a "Namespace.Method" name, an object as params and the
 * method's schema, and dispatched by name to an invokable of the handler. The reply, at once or
 * later, goes back with the request's id. Handler signals registered as notifications reach
 * onNotification, which sends them to subscribed clients in each client's locale.
 */
#include "tevracore/jsonrpcserverimplementation.h"

#include "jsonvalidator.h"
#include "tevracore/jsontext.h"
#include "tevracore/mocktcpserver.h"

#include <tevra/jsonhandler.h>
#include <tevra/loggingcategories.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaMethod>

#include <algorithm>

namespace tevraserver {

// The id of an error reply to a request whose id is unknown.
static const qint64 noId = -1;

JsonRpcServerImplementation::JsonRpcServerImplementation(MockTcpServer *transport,
                                                         const QLocale &defaultLocale,
                                                         QObject *parent)
    : JsonRpcServer(parent)
    , m_transport(transport)
    , m_defaultLocale(defaultLocale)
{
    connect(transport, &MockTcpServer::clientAdded, this,
            &JsonRpcServerImplementation::onClientAdded);
    connect(transport, &MockTcpServer::clientRemoved, this,
            &JsonRpcServerImplementation::onClientRemoved);
    connect(transport, &MockTcpServer::dataAvailable, this,
            &JsonRpcServerImplementation::onDataAvailable);
}

// Experience handlers carry a "major.minor" version, e.g. 1 and 2 give "1.2", and are listed by
// experiences(); core handlers have no version.
bool JsonRpcServerImplementation::registerJsonHandler(JsonHandler *handler, int major, int minor)
{
    return addHandler(handler, QStringLiteral("%1.%2").arg(major).arg(minor), true);
}

bool JsonRpcServerImplementation::registerCoreHandler(JsonHandler *handler)
{
    return addHandler(handler, QString(), false);
}

bool JsonRpcServerImplementation::addHandler(JsonHandler *handler, const QString &version,
                                             bool experience)
{
    const QString name = handler->name();
    // The first handler to register a namespace keeps it; a later one is refused.
    if (m_handlers.contains(name)) {
        qCWarning(dcJsonRpc) << "The namespace" << name << "is already served; refusing" << handler;
        return false;
    }
    m_handlers.insert(name, HandlerEntry {handler, version, experience});
    m_namespaceOrder.append(name);
    // m_namespaceOrder keeps registration order, which experiences(), introspect() and
    // namespaces() follow.
    connect(handler, &QObject::destroyed, this, [this, name] {
        m_handlers.remove(name);
        m_namespaceOrder.removeAll(name);
    });
    // A notification the handler skips still uses up an id, as a sent one does in onNotification.
    connect(handler, &JsonHandler::notificationSkipped, this, [this] { ++m_notificationId; });
    // Tells the new handler whether any client already names its namespace.
    updateNotificationReceivers();

    const QMetaObject *metaObject = handler->metaObject();
    // Each registered notification needs a signal of the same name taking a QVariantMap, e.g.
    // "ThingAdded(QVariantMap)". A name without one is warned about and never relayed.
    const int slotIndex = staticMetaObject.indexOfSlot("onNotification(QVariantMap)");
    const QStringList notifications = handler->jsonNotifications().keys();
    for (const QString &notification : notifications) {
        const QByteArray signature
            = QMetaObject::normalizedSignature(qPrintable(notification + "(QVariantMap)"));
        const int signalIndex = metaObject->indexOfSignal(signature.constData());
        if (signalIndex < 0) {
            qCWarning(dcJsonRpc) << "The handler of" << name << "registers the notification"
                                 << notification << "but has no signal" << signature;
            continue;
        }
        QMetaObject::connect(handler, signalIndex, this, slotIndex);
    }
    qCDebug(dcJsonRpc) << "Serving the namespace" << name << version;
    return true;
}

QVariantList JsonRpcServerImplementation::experiences() const
{
    QVariantList result;
    for (const QString &name : m_namespaceOrder) {
        const HandlerEntry &entry = m_handlers[name];
        if (entry.experience)
            result.append(QVariantMap {{QStringLiteral("name"), name},
                                       {QStringLiteral("version"), entry.version}});
    }
    return result;
}

QVariantMap JsonRpcServerImplementation::introspect() const
{
    QVariantMap methods, notifications, enums, objects;
    for (const QString &name : m_namespaceOrder) {
        // Entries without a handler are skipped.
        const JsonHandler *handler = m_handlers[name].handler;
        if (!handler)
            continue;
        const QVariantMap handlerMethods = handler->jsonMethods();
        for (auto it = handlerMethods.constBegin(); it != handlerMethods.constEnd(); ++it)
            methods.insert(name + QLatin1Char('.') + it.key(), it.value());
        const QVariantMap handlerNotifications = handler->jsonNotifications();
        for (auto it = handlerNotifications.constBegin(); it != handlerNotifications.constEnd();
             ++it)
            notifications.insert(name + QLatin1Char('.') + it.key(), it.value());
        // Enums and objects are merged by their bare names across all namespaces; a later
        // namespace overwrites an equal name.
        enums.insert(handler->jsonEnums());
        objects.insert(handler->jsonObjects());
    }
    return QVariantMap {{QStringLiteral("methods"), methods},
                        {QStringLiteral("notifications"), notifications},
                        {QStringLiteral("enums"), enums},
                        {QStringLiteral("objects"), objects}};
}

QStringList JsonRpcServerImplementation::notificationNamespaces(const QUuid &clientId) const
{
    // An unknown client yields a default entry and so an empty list.
    return m_clients.value(clientId).namespaces.values();
}

void JsonRpcServerImplementation::setNotificationNamespaces(const QUuid &clientId,
                                                            const QStringList &namespaces)
{
    if (!m_clients.contains(clientId))
        return;
    // Duplicates collapse; the names are not checked against the registered namespaces.
    m_clients[clientId].namespaces = QSet<QString>(namespaces.cbegin(), namespaces.cend());
    updateNotificationReceivers();
    qCDebug(dcJsonRpc) << "Client" << clientId.toString() << "receives notifications of"
                       << namespaces;
}

QStringList JsonRpcServerImplementation::namespaces() const
{
    return m_namespaceOrder;
}

void JsonRpcServerImplementation::setClientLocale(const QUuid &clientId, const QLocale &locale)
{
    if (m_clients.contains(clientId))
        m_clients[clientId].locale = locale;
}

void JsonRpcServerImplementation::onNotification(const QVariantMap &params)
{
    auto *handler = qobject_cast<JsonHandler *>(sender());
    if (!handler)
        return;
    // The notification name is that of the emitting signal, so the client sees e.g.
    // "Integrations.ThingAdded".
    const QString notification
        = QString::fromLatin1(handler->metaObject()->method(senderSignalIndex()).name());
    const QString fullName = handler->name() + QLatin1Char('.') + notification;
    // One id per emission, shared by all clients, and taken even when no client receives it.
    const int id = m_notificationId++;
    // Sending may run client code that connects or disconnects clients.
    const QList<QUuid> clientIds = m_clients.keys();
    for (const QUuid &clientId : clientIds) {
        auto client = m_clients.constFind(clientId);
        if (client == m_clients.constEnd() || !client->namespaces.contains(handler->name()))
            continue;
        // Translated once per client so that each gets its own locale.
        const QVariantMap translated
            = handler->translateNotification(notification, params, client->locale);
        send(clientId, id,
             QVariantMap {{QStringLiteral("notification"), fullName},
                          {QStringLiteral("params"), translated}});
    }
}

void JsonRpcServerImplementation::onClientAdded(const QUuid &clientId)
{
    Client client;
    // A new client starts with the default locale and no namespaces, so it receives no
    // notifications until SetNotificationStatus. The handlers therefore need no update here.
    client.locale = m_defaultLocale;
    m_clients.insert(clientId, client);
    qCDebug(dcJsonRpc) << "Client connected" << clientId.toString();
}

void JsonRpcServerImplementation::onClientRemoved(const QUuid &clientId)
{
    m_clients.remove(clientId);
    // The removed client may have been a namespace's last receiver.
    updateNotificationReceivers();
    qCDebug(dcJsonRpc) << "Client disconnected" << clientId.toString();
}

void JsonRpcServerImplementation::updateNotificationReceivers()
{
    for (auto entry = m_handlers.cbegin(); entry != m_handlers.cend(); ++entry) {
        if (!entry->handler)
            continue;
        const QString &nameSpace = entry.key();
        // A handler is told it has receivers when at least one client's set contains its
        // namespace.
        const bool received
            = std::any_of(m_clients.cbegin(), m_clients.cend(), [&nameSpace](const Client &client) {
                  return client.namespaces.contains(nameSpace);
              });
        entry->handler->setHasNotificationReceivers(received);
    }
}

void JsonRpcServerImplementation::onDataAvailable(const QUuid &clientId, const QByteArray &data)
{
    if (!m_clients.contains(clientId)) {
        qCWarning(dcJsonRpc) << "Data from the unknown client" << clientId.toString() << "dropped";
        return;
    }
    // The framer keeps an unfinished message between calls, so one call may give no message or
    // several.
    const QList<JsonMessageFramer::Message> messages = m_clients[clientId].framer.append(data);
    for (const JsonMessageFramer::Message &message : messages)
        postMessage(clientId, message);
}

void JsonRpcServerImplementation::postMessage(const QUuid &clientId,
                                              const JsonMessageFramer::Message &message)
{
    // Queued, so requests run from the event loop rather than inside the transport's signal. One
    // client's messages are still handled in the order they arrived.
    QMetaObject::invokeMethod(
        this, [this, clientId, message] { processMessage(clientId, message); },
        Qt::QueuedConnection);
}

void JsonRpcServerImplementation::processMessage(const QUuid &clientId,
                                                 const JsonMessageFramer::Message &message)
{
    // The client may have disconnected between posting and processing.
    if (!m_clients.contains(clientId))
        return;
    const std::optional<QVariantMap> parsed = parseRequest(clientId, message);
    if (!parsed)
        return;
    const QVariantMap &request = *parsed;
    // The parser gives whole numbers within 64 bits as integers; any other id
    // would come back converted, and the client could not match the reply.
    const QVariant idValue = request.value(QStringLiteral("id"));
    // "id": 3 passes. "id": 3.5 or "id": "3" is answered with an error carrying id -1.
    if (idValue.userType() != QMetaType::LongLong) {
        sendError(clientId, noId,
                  QStringLiteral("The request has no \"id\" that is an integer of 64 bits"));
        return;
    }
    const qint64 id = idValue.toLongLong();
    // "Integrations.GetThings" splits into two parts; "Hello" or "A.B.C" is refused.
    const QStringList methodParts
        = request.value(QStringLiteral("method")).toString().split(QLatin1Char('.'));
    if (methodParts.count() != 2) {
        sendError(clientId, id, QStringLiteral("\"method\" must be \"Namespace.Method\""));
        return;
    }
    const QString &nameSpace = methodParts.first();
    const QString &method = methodParts.last();
    // value() of an unknown namespace gives a default entry without a handler.
    JsonHandler *handler = m_handlers.value(nameSpace).handler;
    if (!handler || !handler->hasMethod(method)) {
        sendError(clientId, id, QStringLiteral("Unknown method \"%1.%2\"").arg(nameSpace, method));
        return;
    }
    const QVariant paramsValue = request.value(QStringLiteral("params"));
    // An absent or null "params" becomes an empty map; an array, string or number is refused.
    if (paramsValue.isValid() && paramsValue.userType() != QMetaType::QVariantMap
        && paramsValue.userType() != QMetaType::Nullptr) {
        sendError(clientId, id, QStringLiteral("\"params\" must be an object"));
        return;
    }
    const QVariantMap params = paramsValue.toMap();
    // Checked against the method's registered params, with the enums and objects of all handlers.
    const QString validationError = validate(handler, method, params);
    if (!validationError.isEmpty()) {
        qCWarning(dcJsonRpc) << "Refusing" << nameSpace + "." + method << "of client"
                             << clientId.toString() << ":" << validationError;
        sendError(clientId, id, QStringLiteral("Invalid params: %1").arg(validationError));
        return;
    }

    // Null only when the handler has no invokable of that name.
    JsonReply *reply = invokeMethod(handler, method, params, clientId);
    if (!reply) {
        sendError(clientId, id,
                  QStringLiteral("The method \"%1.%2\" is not implemented").arg(nameSpace, method));
        return;
    }
    // The server takes ownership of the reply, so it is deleted here once sent.
    reply->setParent(this);
    // A reply finished during the call is sent and deleted at once.
    if (reply->isFinished()) {
        sendReply(clientId, id, reply->data());
        delete reply;
        return;
    }
    // A pending reply is sent when it finishes. If the client has left, nothing is sent, but the
    // reply is still deleted.
    connect(reply, &JsonReply::finished, this, [this, reply, clientId, id] {
        if (m_clients.contains(clientId))
            sendReply(clientId, id, reply->data());
        reply->deleteLater();
    });
}

// Why the message is no request, as the error reply says it; empty when it
// is a JSON object, which document then holds.
static QString requestError(const JsonMessageFramer::Message &message, QJsonDocument &document)
{
    // Checked first: a refused message carries no text or document.
    if (message.tooLong)
        return QStringLiteral("Message too long");
    const QString parseError = QStringLiteral("Failed to parse JSON data: %1");
    // Qt's parser would leak the value that the repeated key replaces.
    if (message.repeatsKey)
        return parseError.arg(QStringLiteral("duplicate key"));
    // The framer may already hold the parsed document; otherwise the text is parsed here for its
    // error message.
    document = message.document;
    if (document.isNull()) {
        QJsonParseError error;
        document = QJsonDocument::fromJson(message.text, &error);
        if (error.error != QJsonParseError::NoError)
            return parseError.arg(error.errorString());
    }
    // The parser takes an array as a document as well.
    if (!document.isObject())
        return parseError.arg(QStringLiteral("a request must be a JSON object"));
    return QString();
}

std::optional<QVariantMap> JsonRpcServerImplementation::parseRequest(
    const QUuid &clientId, const JsonMessageFramer::Message &message)
{
    // On failure the error goes out with noId, since the request's id cannot be read.
    QJsonDocument document;
    const QString error = requestError(message, document);
    if (error.isEmpty())
        return document.toVariant().toMap();
    qCWarning(dcJsonRpc) << "Refusing a message of client" << clientId.toString() << ":" << error;
    sendError(clientId, noId, error);
    return std::nullopt;
}

JsonReply *JsonRpcServerImplementation::invokeMethod(JsonHandler *handler, const QString &method,
                                                     const QVariantMap &params,
                                                     const QUuid &clientId)
{
    const QMetaObject *metaObject = handler->metaObject();
    JsonReply *reply = nullptr;
    // The variant taking a JsonContext is tried first, so a handler that needs the client's id or
    // locale gets them.
    int index = metaObject->indexOfMethod(qPrintable(method + "(QVariantMap,JsonContext)"));
    if (index >= 0) {
        const JsonContext context(clientId, m_clients.value(clientId).locale);
        metaObject->method(index).invoke(handler, Qt::DirectConnection,
                                         Q_RETURN_ARG(JsonReply *, reply),
                                         Q_ARG(QVariantMap, params), Q_ARG(JsonContext, context));
        return reply;
    }
    // Otherwise a variant taking only the params is tried.
    index = metaObject->indexOfMethod(qPrintable(method + "(QVariantMap)"));
    if (index >= 0) {
        metaObject->method(index).invoke(handler, Qt::DirectConnection,
                                         Q_RETURN_ARG(JsonReply *, reply),
                                         Q_ARG(QVariantMap, params));
        return reply;
    }
    qCWarning(dcJsonRpc) << "The handler of" << handler->name() << "registers" << method
                         << "but has no such invokable";
    return nullptr;
}

QString JsonRpcServerImplementation::validate(JsonHandler *handler, const QString &method,
                                              const QVariantMap &params) const
{
    QVariantMap enums, objects;
    // Enums and objects are gathered anew for each request, so schemas of handlers registered
    // later count.
    for (const HandlerEntry &entry : m_handlers) {
        if (!entry.handler)
            continue;
        enums.insert(entry.handler->jsonEnums());
        objects.insert(entry.handler->jsonObjects());
    }
    return JsonValidator(enums, objects).validateParams(params, handler->methodParams(method));
}

void JsonRpcServerImplementation::sendReply(const QUuid &clientId, qint64 id,
                                            const QVariantMap &params)
{
    send(clientId, id,
         QVariantMap {{QStringLiteral("status"), QStringLiteral("success")},
                      {QStringLiteral("params"), params}});
}

void JsonRpcServerImplementation::sendError(const QUuid &clientId, qint64 id, const QString &error)
{
    send(clientId, id,
         QVariantMap {{QStringLiteral("status"), QStringLiteral("error")},
                      {QStringLiteral("error"), error}});
}

void JsonRpcServerImplementation::send(const QUuid &clientId, qint64 id, const QVariantMap &message)
{
    // Each message is one line of JSON carrying the id, ended by a newline.
    m_transport->sendData(clientId, JsonText::toJsonWithId(id, message) + '\n');
}

} // namespace tevraserver
