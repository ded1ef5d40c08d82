#ifndef TEVRATESTS_TEVRATESTBASE_H
#define TEVRATESTS_TEVRATESTBASE_H

#include <tevra/loggingcategories.h>
#include <tevra/thing.h>
#include <tevraenergy/energymanager.h>

#include <QByteArray>
#include <QObject>
#include <QSignalSpy>
#include <QUuid>
#include <QVariant>

namespace tevraserver {

class MockTcpServer;

// Base of QTest classes that run a core in their own process and talk to it
// over JSON-RPC through the core's in-process transport. Every core of such a
// process gives reproducible thing ids (TevraCore::setReproducibleThingIds).
class TevraTestBase : public QObject
{
    Q_OBJECT
public:
    explicit TevraTestBase(QObject *parent = nullptr);

protected slots:
    // Applies the logging rules (when given), starts the core with the plug-in
    // directories already in the environment, waits until it is initialised
    // and connects the test client.
    void initTestCase(const QString &loggingRules = QString(), bool disableLogEngine = true);
    // Shuts the core down; TevraCore::instance() then makes a new one.
    void cleanupTestCase();

protected:
    // Sends one request and runs the event loop until its reply has come;
    // returns the reply map ("id", "status", "params" or "error"). A null
    // client id means the test client. Fails the test (and returns an
    // invalid QVariant) when no reply comes within 30 s.
    QVariant injectAndWait(const QString &method, const QVariantMap &params = QVariantMap(),
                           const QUuid &clientId = QUuid(),
                           const QByteArray &connection = QByteArrayLiteral("default"));
    // The newest notification of that full name ("Energy.RootMeterChanged")
    // among the messages a spy on MockTcpServer::outgoingData recorded, as a
    // map with "params"; an invalid QVariant when there is none.
    static QVariant checkNotification(const QSignalSpy &spy, const QString &notification);
    // The test client receives the notifications of these namespaces from now on.
    void enableNotifications(const QStringList &namespaces);

    // Reply checks: they record a test failure and return; the caller goes on.
    // "status" must be "success" and params[field] the expected text.
    static void verifyError(const QVariant &response, const QString &field,
                            const QString &expected);
    // params["thingError"] must be the key of the error.
    static void verifyThingError(const QVariant &response,
                                 Thing::ThingError error = Thing::ThingErrorNoError);
    // params["energyError"] must be the key of the error.
    static void verifyEnergyError(const QVariant &response,
                                  EnergyManager::EnergyError error
                                  = EnergyManager::EnergyErrorNoError);

    bool m_disableLogEngine = true;
    MockTcpServer *m_mockTcpServer = nullptr;
    QUuid m_clientId;
    int m_mockThing1Port = 0;
    int m_mockThing2Port = 0;
    ThingId m_mockThingId;
    ThingId m_mockThingAutoId;
    QByteArray m_apiToken;

private:
    int m_requestId = 0;
};

} // namespace tevraserver

#endif // TEVRATESTS_TEVRATESTBASE_H
