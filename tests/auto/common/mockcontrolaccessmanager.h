#ifndef MOCKCONTROLACCESSMANAGER_H
#define MOCKCONTROLACCESSMANAGER_H

#include <QNetworkAccessManager>
#include <QNetworkRequest>

// The harness's network access manager. Requests marked with controlRequestAttribute
// (GET and POST) are exchanged by MockControlReply: exactly one connection and one
// transmission per request. Qt's own HTTP channel may transmit a request a second
// time after its reply has finished when the server answers and closes before the
// channel has noticed that the request went out; a mock control server would then
// execute the request twice. Every other request takes the ordinary path.
class MockControlAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static constexpr QNetworkRequest::Attribute controlRequestAttribute
        = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);

    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

#endif // MOCKCONTROLACCESSMANAGER_H
