#ifndef MANAGERTESTBASE_H
#define MANAGERTESTBASE_H

#include "testenergymanager.h"

#include <tevratests/tevratestbase.h>

#include <QDateTime>
#include <QPointer>

class EnergyManagerConfiguration;
class SmartChargingManager;
class SpotMarketManager;

// Runs a core with the mock devices plug-in in the test's own process and
// composes the smart charging manager on it, in the build the test links. Every
// test function starts without things, without "energy.conf" and without a
// manager.
class ManagerTestBase : public tevraserver::TevraTestBase
{
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

protected:
    SmartChargingManager *createManager();
    // The charger's configuration (and any global keys) as "energy.conf" holds them
    // before the manager starts.
    static void writeSettings(const ThingId &evChargerId, const QVariantMap &configuration,
                              const QVariantMap &globals = QVariantMap());
    // A charger on port 2 in normal mode that the user set to 16 A, a root meter on
    // port 1 and a phase power limit of 32 A.
    Thing *addNormalModeCharger(const QByteArray &phases);
    Thing *addThing(const ThingClassId &thingClassId, const QString &name, int portOffset,
                    const QVariantMap &params = QVariantMap());
    void removeThing(Thing *thing);
    void setRootMeter(Thing *meter);
    quint16 port(int portOffset) const;

    // Mock device control over HTTP on loopback.
    void setStates(int portOffset, const QByteArray &query);
    QVariantList actionHistory(int portOffset);
    void clearActionHistory(int portOffset);
    // The value of the newest executed action of that name, invalid when none.
    QVariant lastActionValue(int portOffset, const QString &actionName);
    int actionCount(int portOffset, const QString &actionName);

    // Runs one of the manager's stages (a private slot) by name with a time.
    void runStage(const char *stage, const QDateTime &dateTime);
    bool runOverloadProtection(const QDateTime &dateTime);

    static QString energySettingsPath();
    void executeUserAction(Thing *thing, const QString &actionName, const QVariant &value);

    TestEnergyManager *m_energyManager = nullptr;
    EnergyManagerConfiguration *m_configuration = nullptr;
    SpotMarketManager *m_spotMarketManager = nullptr;
    QPointer<SmartChargingManager> m_manager;

private:
    QByteArray exchange(int portOffset, const QByteArray &request);

    int m_portBase = 0;
};

#endif // MANAGERTESTBASE_H
