/*
 * Drives a core from QTest. initTestCase starts the singleton core and connects a new test client
 * to the first mock TCP server. injectAndWait sends JSON-RPC requests through that server and
 * blocks in a local event loop until the matching reply comes. The verify helpers check the reply
 * maps. m_mockTcpServer is shared state: initTestCase sets it, cleanupTestCase clears it, and
 * injectAndWait refuses to run while it is null.
 */
#include "tevratests/tevratestbase.h"

#include <tevracore/jsontext.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTest>
#include <QTimer>

namespace tevraserver {

static const int replyTimeoutMs = 30000;
static const int initTimeoutMs = 30000;

// Text that is not a JSON object comes back as an empty map, so lookups on it give invalid values
// instead of failing.
static QVariantMap parseMessage(const QByteArray &data)
{
    return QJsonDocument::fromJson(data).toVariant().toMap();
}

static QString toIndentedJson(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented));
}

TevraTestBase::TevraTestBase(QObject *parent)
    : QObject(parent)
{
    // What a test program writes must not change from run to run with the ids.
    TevraCore::setReproducibleThingIds(true);
}

void TevraTestBase::initTestCase(const QString &loggingRules, bool disableLogEngine)
{
    m_disableLogEngine = disableLogEngine;
    if (!loggingRules.isEmpty())
        QLoggingCategory::setFilterRules(loggingRules);

    TevraCore *core = TevraCore::instance();
    core->init(QStringList(), m_disableLogEngine);
    QSignalSpy initializedSpy(core, &TevraCore::initialized);
    // isInitialized is checked first because the spy exists only after init(). A core that became
    // ready inside init() has already emitted the signal, so waiting alone would time out.
    QVERIFY2(core->isInitialized() || initializedSpy.wait(initTimeoutMs),
             "The core did not report that it is initialised");

    // QVERIFY2 returns from this function on failure, so first() is never called on an empty list.
    QVERIFY2(!MockTcpServer::servers().isEmpty(), "No mock tcp server found");
    m_mockTcpServer = MockTcpServer::servers().first();
    m_clientId = QUuid::createUuid();
    m_mockTcpServer->clientConnected(m_clientId);
    qCDebug(dcTests) << "Core started; test client" << m_clientId.toString();
}

void TevraTestBase::cleanupTestCase()
{
    TevraCore::shutdown();
    // Cleared so that a later injectAndWait fails with "No core is running" instead of using the
    // shut-down core's server.
    m_mockTcpServer = nullptr;
    qCDebug(dcTests) << "Core shut down";
}

QVariant TevraTestBase::injectAndWait(const QString &method, const QVariantMap &params,
                                      const QUuid &clientId, const QByteArray &connection)
{
    if (!m_mockTcpServer) {
        QTest::qFail("No core is running", __FILE__, __LINE__);
        return QVariant();
    }
    if (connection != "default")
        qCWarning(dcTests) << "Unknown connection" << connection << "; using the default one";
    const QUuid client = clientId.isNull() ? m_clientId : clientId;
    // Pre-incremented, so the first id is 1.
    const int id = ++m_requestId;
    const QVariantMap request {{QStringLiteral("id"), id},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("params"), params}};

    QVariant reply;
    QEventLoop loop;
    // The loop is the timer's context, so a timer still pending when the loop is destroyed at
    // return never fires into a later call.
    QTimer::singleShot(replyTimeoutMs, &loop, &QEventLoop::quit);
    // The loop is also the context here, so this connection ends with the loop, and the lambda's
    // by-reference captures are never used after this frame is gone.
    connect(m_mockTcpServer, &MockTcpServer::outgoingData, &loop,
            [&](const QUuid &receiver, const QByteArray &data) {
                const QVariantMap message = parseMessage(data);
                // Skips messages for other clients, notifications and replies to other ids. A
                // missing or non-numeric id gives toInt() == 0, which never matches because ids
                // start at 1.
                if (receiver != client || message.contains(QStringLiteral("notification"))
                    || message.value(QStringLiteral("id")).toInt() != id)
                    return;
                reply = message;
                loop.quit();
            });
    m_mockTcpServer->injectData(client, JsonText::toJson(request) + '\n');
    loop.exec();
    // An invalid reply means the timer ended the loop. The failure is recorded, but the function
    // still returns the invalid QVariant to the caller.
    if (!reply.isValid())
        QTest::qFail(
            qPrintable(
                QStringLiteral("No reply to %1 within %2 ms").arg(method).arg(replyTimeoutMs)),
            __FILE__, __LINE__);
    return reply;
}

QVariant TevraTestBase::checkNotification(const QSignalSpy &spy, const QString &notification)
{
    // Walks back from the last recorded emission, so the newest match wins; argument 1 of each
    // emission holds the data.
    for (int i = spy.count() - 1; i >= 0; --i) {
        const QVariantMap message = parseMessage(spy.at(i).value(1).toByteArray());
        if (message.value(QStringLiteral("notification")).toString() == notification)
            return message;
    }
    return QVariant();
}

void TevraTestBase::enableNotifications(const QStringList &namespaces)
{
    const QVariant reply = injectAndWait(QStringLiteral("JSONRPC.SetNotificationStatus"),
                                         {{QStringLiteral("namespaces"), namespaces}});
    // A missing reply fails here too, since its status is empty, in addition to the failure
    // injectAndWait recorded.
    if (reply.toMap().value(QStringLiteral("status")).toString() != QLatin1String("success"))
        QTest::qFail(
            qPrintable(
                QStringLiteral("Could not enable notifications:\n%1").arg(toIndentedJson(reply))),
            __FILE__, __LINE__);
}

void TevraTestBase::verifyError(const QVariant &response, const QString &field,
                                const QString &expected)
{
    const QVariantMap reply = response.toMap();
    const QString fullMessage = toIndentedJson(response);
    const QString status = reply.value(QStringLiteral("status")).toString();
    if (status != QLatin1String("success")) {
        // The markers start at %2: the two-argument arg() fills the lowest-numbered markers in
        // order, so the status goes to %2 and the message to %3.
        QTest::qFail(
            qPrintable(QStringLiteral("\nExpected status: \"success\"\nGot: %2\nFull message: %3")
                           .arg(status, fullMessage)),
            __FILE__, __LINE__);
        return;
    }
    // A missing params map or field gives an empty string, which fails unless the expected text is
    // empty too.
    const QString got = reply.value(QStringLiteral("params")).toMap().value(field).toString();
    if (got != expected)
        QTest::qFail(qPrintable(QStringLiteral("\nExpected: %1\nGot: %2\nFull message: %3\n")
                                    .arg(expected, got, fullMessage)),
                     __FILE__, __LINE__);
}

void TevraTestBase::verifyThingError(const QVariant &response, Thing::ThingError error)
{
    // valueToKey gives the enumerator's name, for example "ThingErrorNoError". For a value outside
    // the enum it gives null, so the expected text becomes empty.
    verifyError(response, QStringLiteral("thingError"),
                QString::fromLatin1(QMetaEnum::fromType<Thing::ThingError>().valueToKey(error)));
}

void TevraTestBase::verifyEnergyError(const QVariant &response, EnergyManager::EnergyError error)
{
    verifyError(
        response, QStringLiteral("energyError"),
        QString::fromLatin1(QMetaEnum::fromType<EnergyManager::EnergyError>().valueToKey(error)));
}

} // namespace tevraserver
