#ifndef TESTENERGYMANAGER_H
#define TESTENERGYMANAGER_H

#include "testenergylogs.h"

#include <tevraenergy/energymanager.h>

#include <QPointer>

class ThingManager;

// The smallest energy manager the smart charging manager needs: a root meter
// that the test names and a log whose entries the test emits. Power balances
// stay 0; a test emits powerBalanceChanged() itself.
class TestEnergyManager : public EnergyManager
{
    Q_OBJECT

public:
    explicit TestEnergyManager(ThingManager *thingManager, QObject *parent = nullptr);

    EnergyError setRootMeter(const ThingId &rootMeterId) override;
    Thing *rootMeter() const override;
    double currentPowerConsumption() const override { return 0; }
    double currentPowerProduction() const override { return 0; }
    double currentPowerAcquisition() const override { return 0; }
    double currentPowerStorage() const override { return 0; }
    double totalConsumption() const override { return 0; }
    double totalProduction() const override { return 0; }
    double totalAcquisition() const override { return 0; }
    double totalReturn() const override { return 0; }
    TestEnergyLogs *logs() const override { return m_logs; }

private:
    ThingManager *m_thingManager = nullptr;
    QPointer<Thing> m_rootMeter;
    TestEnergyLogs *m_logs = nullptr;
};

#endif // TESTENERGYMANAGER_H
