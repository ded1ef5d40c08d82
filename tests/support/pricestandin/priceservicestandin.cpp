/*
 * Serves canned HTTP replies on the loopback interface, so a price client can be tested without a
 * network. Each accepted socket gets a readyRead handler. Once a request's header block is
 * complete, that handler records the path, counts the request, emits requestReceived and calls
 * answer(), which writes the reply chosen by the current mode. Every written reply closes its
 * connection, and each socket deletes itself when it disconnects. The mode, error status and slots
 * are read at answer time, so a setter called between requests changes only the replies that
 * follow.
 */
#include "priceservicestandin.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {
// A GET carries no body: the request ends with its header block.
const QByteArray headerEnd("\r\n\r\n");
// Limits how much may pile up without a header end; a peer that sends more than this and still has
// not ended its headers is aborted.
const int maximumRequestSize = 64 * 1024;

// Gives the phrase for the status line; any status not listed here gets the generic phrase
// "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

PriceServiceStandIn::PriceServiceStandIn(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &PriceServiceStandIn::onNewConnection);
}

bool PriceServiceStandIn::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 PriceServiceStandIn::port() const
{
    return m_server.serverPort();
}

QUrl PriceServiceStandIn::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

PriceServiceStandIn::ReplyMode PriceServiceStandIn::replyMode() const
{
    return m_replyMode;
}

void PriceServiceStandIn::setReplyMode(ReplyMode replyMode)
{
    m_replyMode = replyMode;
}

int PriceServiceStandIn::httpErrorStatus() const
{
    return m_httpErrorStatus;
}

void PriceServiceStandIn::setHttpErrorStatus(int status)
{
    m_httpErrorStatus = status;
}

QJsonArray PriceServiceStandIn::priceSlots() const
{
    return m_priceSlots;
}

void PriceServiceStandIn::setPriceSlots(const QJsonArray &priceSlots)
{
    m_priceSlots = priceSlots;
}

// Each slot starts exactly where the one before it ended, in milliseconds since the epoch: two
// prices from T give [T, T+3600000) and [T+3600000, T+7200000). An empty price list gives an empty
// array.
QJsonArray PriceServiceStandIn::hourlySlots(const QDateTime &firstStart,
                                            const QVector<double> &prices)
{
    QJsonArray slotList;
    qint64 start = firstStart.toMSecsSinceEpoch();
    for (double price : prices) {
        const qint64 end = start + 3600 * 1000;
        slotList.append(QJsonObject {{"start_timestamp", start},
                                     {"end_timestamp", end},
                                     {"marketprice", price},
                                     {"unit", "Eur/MWh"}});
        start = end;
    }
    return slotList;
}

int PriceServiceStandIn::requestCount() const
{
    return m_requestCount;
}

QString PriceServiceStandIn::lastRequestPath() const
{
    return m_lastRequestPath;
}

void PriceServiceStandIn::onNewConnection()
{
    // Takes every pending connection, since one signal can stand for several of them.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void PriceServiceStandIn::onReadyRead(QTcpSocket *socket)
{
    // Requests are tiny; keep everything in the socket's buffer until the
    // header block is complete.
    const QByteArray pending = socket->peek(socket->bytesAvailable());
    // peek() leaves the bytes in the buffer, so a request that arrives over several reads builds
    // up until the header end shows.
    if (!pending.contains(headerEnd)) {
        if (pending.size() > maximumRequestSize)
            socket->abort();
        return;
    }
    // Discards the complete request from the buffer so that the next readyRead does not see it
    // again.
    socket->readAll();

    // The path is the second space-separated word of the first line: "GET /p?x=1 HTTP/1.1" gives
    // "/p?x=1". A line with fewer words records the empty text but is still counted and answered.
    const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
    m_lastRequestPath = requestLine.count() >= 2 ? QString::fromUtf8(requestLine.at(1)) : QString();
    m_requestCount++;
    emit requestReceived(m_lastRequestPath);
    answer(socket);
}

void PriceServiceStandIn::answer(QTcpSocket *socket)
{
    switch (m_replyMode) {
    case ReplyGood:
        writeResponse(socket, 200,
                      QJsonDocument(QJsonObject {{"object", "list"}, {"data", m_priceSlots}})
                          .toJson(QJsonDocument::Compact));
        break;
    case ReplyEmptyData:
        writeResponse(socket, 200,
                      QJsonDocument(QJsonObject {{"object", "list"}, {"data", QJsonArray()}})
                          .toJson(QJsonDocument::Compact));
        break;
    case ReplyMalformedJson:
        // The body stops inside the first slot object, so a JSON parser fails even though the
        // status and headers are well formed.
        writeResponse(socket, 200, "{\"data\": [{\"start_timestamp\": 16759");
        break;
    case ReplyHttpError:
        // Gives the status line alone, with Content-Length 0.
        writeResponse(socket, m_httpErrorStatus, QByteArray());
        break;
    // Nothing is written and the socket is not closed, so the client waits until its own timeout.
    case ReplyNoAnswer:
        break;
    }
}

void PriceServiceStandIn::writeResponse(QTcpSocket *socket, int status, const QByteArray &body)
{
    // Content-Length tells the client where the body ends, and Connection: close matches the
    // disconnectFromHost() below, which closes only after the written bytes have gone out.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}
