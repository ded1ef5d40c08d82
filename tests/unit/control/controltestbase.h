#ifndef CONTROLTESTBASE_H
#define CONTROLTESTBASE_H

#include <tevra/typeduuid.h>
#include <tevratests/tevratestbase.h>

#include <QSignalSpy>
#include <QVariantMap>

// Starts an in-process core with the mock devices and the control test
// energy plug-in, which serves "TevraEnergy" over the core's own energy
// manager, and adds and removes mock things over JSON-RPC.
class ControlTestBase : public tevraserver::TevraTestBase
{
    Q_OBJECT

protected:
    void startCore();
    // Shuts a started core down; the charger and car go with it.
    void stopCore();

    // The reply of a call; its "status" is checked by the caller.
    QVariantMap call(const QString &method, const QVariantMap &params = QVariantMap());
    static QVariantMap paramsOf(const QVariantMap &reply);
    QVariantMap setChargingConfiguration(const QVariantMap &configuration);

    // A mock charger or car whose control server listens on the given port.
    ThingId addCharger(quint16 port);
    ThingId addCar(quint16 port);
    bool removeThing(const ThingId &thingId);
    // Sets states of a mock thing through its control server.
    bool setMockStates(quint16 port, const QVariantMap &states);

    // Adds the charger (port offset 10) and car (11) that the tests share, once per core.
    void prepareChargerAndCar();

    // The ports of this program, from TEVRA_TEST_PORT_BASE on.
    static quint16 port(int offset);

    // The params of every outgoing notification of that name, oldest first.
    static QList<QVariantMap> notifications(const QSignalSpy &spy, const QString &name);
    // The same up to the first reply: those sent while the method of the call ran.
    static QList<QVariantMap> notificationsBeforeReply(const QSignalSpy &spy, const QString &name);
    // The outgoing notifications of one namespace, oldest first, each as
    // {"name": full name, "params": params}.
    static QVariantList notificationsOf(const QSignalSpy &spy, const QString &nameSpace);
    static QStringList namesOf(const QVariantList &notifications);

    bool m_coreStarted = false;
    ThingId m_chargerId;
    ThingId m_carId;

private:
    ThingId addThing(const ThingClassId &thingClassId, const ParamTypeId &portParamTypeId,
                     quint16 port);
};

#endif // CONTROLTESTBASE_H
