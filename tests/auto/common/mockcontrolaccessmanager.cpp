/*
 * Hands GET and POST requests marked with controlRequestAttribute to MockControlReply and leaves
 * every other request to the base manager.
 */
#include "mockcontrolaccessmanager.h"
#include "mockcontrolreply.h"

QNetworkReply *MockControlAccessManager::createRequest(Operation operation,
                                                       const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    const bool controlOperation = operation == GetOperation || operation == PostOperation;
    if (!controlOperation || !request.attribute(controlRequestAttribute).toBool())
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);

    // The whole body is read at once, before the reply exists; without outgoing data it is empty.
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new MockControlReply(operation, request, body, this);
}
