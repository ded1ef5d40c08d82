/*
 * Acts as one JSON-RPC client on the in-process mock transport. Lines go in through injectData,
 * and outgoingData addressed to this client is filtered into a queue of replies. exchange clears
 * the queue and injects one line. If no reply came back synchronously, it runs a local event loop
 * until a reply is queued or the time-out fires. A lost reply makes the probe reconnect under a
 * fresh client id.
 */
#include "jsonrpcprobe.h"

#include <tevracore/mocktcpserver.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

JsonRpcProbe::JsonRpcProbe(tevraserver::MockTcpServer *transport, int replyTimeoutMs,
                           QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_replyTimeoutMs(replyTimeoutMs)
{
    connect(m_transport, &tevraserver::MockTcpServer::outgoingData, this,
            [this](const QUuid &receiver, const QByteArray &data) {
                // Data for other clients is ignored.
                if (receiver != m_clientId)
                    return;
                const QVariantMap message = QJsonDocument::fromJson(data).toVariant().toMap();
                // Notifications are dropped; anything else is queued as a reply, including data
                // that does not parse as JSON.
                if (!message.contains(QStringLiteral("notification")))
                    m_replies.append(data.trimmed());
            });
    connectClient();
}

JsonRpcProbe::~JsonRpcProbe()
{
    m_transport->clientDisconnected(m_clientId);
}

void JsonRpcProbe::connectClient()
{
    if (!m_clientId.isNull())
        m_transport->clientDisconnected(m_clientId);
    m_clientId = QUuid::createUuid();
    m_transport->clientConnected(m_clientId);
}

QByteArray JsonRpcProbe::exchange(const QByteArray &line)
{
    m_replies.clear();
    m_transport->injectData(m_clientId, line + '\n');
    // The transport may already have replied inside injectData, and then no loop is needed.
    if (m_replies.isEmpty()) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // This slot is connected after the constructor's filter, so it sees the queue already
        // updated. It quits only for a queued reply, so a notification alone does not end the
        // wait.
        connect(m_transport, &tevraserver::MockTcpServer::outgoingData, &loop, [this, &loop] {
            if (!m_replies.isEmpty())
                loop.quit();
        });
        timeout.start(m_replyTimeoutMs);
        loop.exec();
    }
    if (m_replies.isEmpty()) {
        // Otherwise a late reply would be taken as the answer to the next line.
        connectClient();
        return QByteArray();
    }
    // Any further queued replies are dropped by the next exchange's clear.
    return m_replies.takeFirst();
}

QVariantMap JsonRpcProbe::call(const QString &method, const QVariantMap &params)
{
    // Ids count up from 1 for each probe.
    const QByteArray reply = exchange(requestLine(m_nextId++, method, params));
    return QJsonDocument::fromJson(reply).toVariant().toMap();
}

QByteArray JsonRpcProbe::requestLine(const QVariant &id, const QString &method,
                                     const QVariantMap &params)
{
    QJsonObject request {{QStringLiteral("method"), method},
                         {QStringLiteral("params"), QJsonObject::fromVariantMap(params)}};
    // The id goes in through fromVariant, so any JSON kind can be sent, null included.
    request.insert(QStringLiteral("id"), QJsonValue::fromVariant(id));
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}
