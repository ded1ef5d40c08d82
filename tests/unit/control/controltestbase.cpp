/*
 * Gives the control tests one core with only the mock-device and control plug-ins, plus helpers
 * for calling it. startCore and stopCore check m_coreStarted, so repeated calls do nothing.
 * stopCore also forgets the charger and car ids, and prepareChargerAndCar adds new things lazily
 * on the next start. Mock things are added through "Integrations.AddThing" with a port, and their
 * states are set by HTTP at that port. The notification helpers parse each spy emission's second
 * argument as a JSON message.
 */
#include "controltestbase.h"

#include "plugininfo.h"

#include <tevra/tevrasettings.h>
#include <tevracore/mocktcpserver.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QTest>

using namespace tevraserver;

void ControlTestBase::startCore()
{
    if (m_coreStarted)
        return;

    // Only the mock devices and the control plug-in; settings of earlier runs go.
    qputenv("TEVRA_PLUGINS_PATH", FAKEGRID_PLUGIN_DIR);
    qputenv("TEVRA_ENERGY_PLUGINS_PATH", CONTROL_TEST_PLUGIN_DIR);
    QFile::remove(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    QFile::remove(TevraSettings::cachePath()
                  + QStringLiteral("/tevra-energy-spotmarket-data.cache"));

    TevraTestBase::initTestCase(QStringLiteral("*.debug=false\nTevraEnergy.warning=true"));
    enableNotifications({QStringLiteral("TevraEnergy")});
    m_coreStarted = true;
}

void ControlTestBase::stopCore()
{
    if (!m_coreStarted)
        return;
    TevraTestBase::cleanupTestCase();
    m_coreStarted = false;
    // The things belonged to the stopped core. Null ids make prepareChargerAndCar add new ones.
    m_chargerId = ThingId();
    m_carId = ThingId();
}

QVariantMap ControlTestBase::call(const QString &method, const QVariantMap &params)
{
    return injectAndWait(method, params).toMap();
}

QVariantMap ControlTestBase::setChargingConfiguration(const QVariantMap &configuration)
{
    return call(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                {{QStringLiteral("chargingConfiguration"), configuration}});
}

QVariantMap ControlTestBase::paramsOf(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("params")).toMap();
}

ThingId ControlTestBase::addCharger(quint16 port)
{
    return addThing(chargerThingClassId, chargerThingPortParamTypeId, port);
}

ThingId ControlTestBase::addCar(quint16 port)
{
    return addThing(carThingClassId, carThingPortParamTypeId, port);
}

ThingId ControlTestBase::addThing(const ThingClassId &thingClassId,
                                  const ParamTypeId &portParamTypeId, quint16 port)
{
    const QVariantMap portParam {{QStringLiteral("paramTypeId"), portParamTypeId.toString()},
                                 {QStringLiteral("value"), port}};
    const QVariantMap reply = call(QStringLiteral("Integrations.AddThing"),
                                   {{QStringLiteral("thingClassId"), thingClassId.toString()},
                                    {QStringLiteral("name"), QStringLiteral("Mock thing")},
                                    {QStringLiteral("thingParams"), QVariantList {portParam}}});
    const QVariantMap params = paramsOf(reply);
    // Any other value, including a missing key that reads as an empty string, gives a warning and
    // a null ThingId.
    if (params.value(QStringLiteral("thingError")).toString()
        != QLatin1String("ThingErrorNoError")) {
        qWarning() << "Could not add the mock thing" << thingClassId << reply;
        return ThingId();
    }
    return ThingId(params.value(QStringLiteral("thingId")).toUuid());
}

bool ControlTestBase::removeThing(const ThingId &thingId)
{
    const QVariantMap reply = call(QStringLiteral("Integrations.RemoveThing"),
                                   {{QStringLiteral("thingId"), thingId.toString()}});
    // Returns true only when the reply names ThingErrorNoError.
    return paramsOf(reply).value(QStringLiteral("thingError")).toString()
        == QLatin1String("ThingErrorNoError");
}

bool ControlTestBase::setMockStates(quint16 port, const QVariantMap &states)
{
    QUrlQuery query;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    QUrl url(QStringLiteral("http://127.0.0.1/setstates"));
    url.setPort(port);
    url.setQuery(query);

    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The reply may already be finished, and then no further finished signal would arrive.
    // Otherwise the wait lasts up to 10 seconds.
    const bool answered = reply->isFinished() || finished.wait(10000);
    const bool ok = answered && reply->error() == QNetworkReply::NoError;
    if (!ok)
        qWarning() << "Could not set the mock states" << url << reply->errorString();
    // The reply is deleted here; the local network manager goes at the end of the scope.
    delete reply;
    return ok;
}

void ControlTestBase::prepareChargerAndCar()
{
    // Only missing things are added, the charger at base + 10 and the car at base + 11.
    if (m_chargerId.isNull())
        m_chargerId = addCharger(port(10));
    if (m_carId.isNull())
        m_carId = addCar(port(11));
    QVERIFY(!m_chargerId.isNull());
    QVERIFY(!m_carId.isNull());
}

quint16 ControlTestBase::port(int offset)
{
    // An unset or non-numeric variable reads as 0, so the port is then just the offset. The sum is
    // truncated to 16 bits.
    return static_cast<quint16>(qEnvironmentVariableIntValue("TEVRA_TEST_PORT_BASE") + offset);
}

namespace {

QVariantMap messageOf(const QList<QVariant> &emission)
{
    // A payload that is not a JSON object gives an empty map, which the callers treat as a message
    // that is not a notification.
    return QJsonDocument::fromJson(emission.value(1).toByteArray()).toVariant().toMap();
}

// A message without a "notification" key is a reply. With untilReply set, the first reply ends the
// scan, so only notifications sent before it count. Otherwise replies are skipped.
QList<QVariantMap> notificationParams(const QSignalSpy &spy, const QString &name, bool untilReply)
{
    QList<QVariantMap> params;
    for (const QList<QVariant> &emission : spy) {
        const QVariantMap message = messageOf(emission);
        if (!message.contains(QStringLiteral("notification"))) {
            if (untilReply)
                break;
            continue;
        }
        if (message.value(QStringLiteral("notification")).toString() == name)
            params.append(message.value(QStringLiteral("params")).toMap());
    }
    return params;
}

} // namespace

QList<QVariantMap> ControlTestBase::notifications(const QSignalSpy &spy, const QString &name)
{
    return notificationParams(spy, name, false);
}

QList<QVariantMap> ControlTestBase::notificationsBeforeReply(const QSignalSpy &spy,
                                                             const QString &name)
{
    return notificationParams(spy, name, true);
}

QVariantList ControlTestBase::notificationsOf(const QSignalSpy &spy, const QString &nameSpace)
{
    QVariantList found;
    for (const QList<QVariant> &emission : spy) {
        const QVariantMap message = messageOf(emission);
        const QString name = message.value(QStringLiteral("notification")).toString();
        // The "." after the namespace keeps, for example, "TevraEnergyX.A" from matching
        // "TevraEnergy". Replies give an empty name and never match.
        if (name.startsWith(nameSpace + QLatin1Char('.')))
            found.append(
                QVariantMap {{QStringLiteral("name"), name},
                             {QStringLiteral("params"), message.value(QStringLiteral("params"))}});
    }
    return found;
}

// Names stay in the order of the list, so callers can compare sequences.
QStringList ControlTestBase::namesOf(const QVariantList &notifications)
{
    QStringList names;
    for (const QVariant &notification : notifications)
        names.append(notification.toMap().value(QStringLiteral("name")).toString());
    return names;
}
