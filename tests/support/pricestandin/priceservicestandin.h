#ifndef PRICESERVICESTANDIN_H
#define PRICESERVICESTANDIN_H

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QVector>

class QTcpSocket;

// Answers GET requests on 127.0.0.1 the way the day-ahead price service does
// ({"data": [{"start_timestamp", "end_timestamp", "marketprice"}, ...]}), or
// fails on purpose in one of the ways the service can fail.
class PriceServiceStandIn : public QObject
{
    Q_OBJECT
public:
    enum ReplyMode {
        ReplyGood, // status 200 with the configured slots
        ReplyEmptyData, // status 200 with an empty "data" list
        ReplyMalformedJson, // status 200 with a body that is no JSON
        ReplyHttpError, // the configured error status, no body
        ReplyNoAnswer // keeps the connection open and never answers
    };
    Q_ENUM(ReplyMode)

    explicit PriceServiceStandIn(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // The base URL ("http://127.0.0.1:<port>") that replaces the service's host.
    QUrl baseUrl() const;

    ReplyMode replyMode() const;
    void setReplyMode(ReplyMode replyMode);

    int httpErrorStatus() const;
    void setHttpErrorStatus(int status);

    // The elements of the "data" list of a good reply.
    QJsonArray priceSlots() const;
    void setPriceSlots(const QJsonArray &priceSlots);
    // Builds consecutive one-hour slots from firstStart on, one per price.
    static QJsonArray hourlySlots(const QDateTime &firstStart, const QVector<double> &prices);

    int requestCount() const;
    QString lastRequestPath() const;

signals:
    void requestReceived(const QString &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket);
    static void writeResponse(QTcpSocket *socket, int status, const QByteArray &body);

    QTcpServer m_server;
    ReplyMode m_replyMode = ReplyGood;
    int m_httpErrorStatus = 500;
    QJsonArray m_priceSlots;
    int m_requestCount = 0;
    QString m_lastRequestPath;
};

#endif // PRICESERVICESTANDIN_H
