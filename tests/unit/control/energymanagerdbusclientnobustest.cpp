// The D-Bus client in a process whose system bus address leads nowhere. The
// connection to the system bus is made once per process, so this runs apart
// from the tests on the private bus daemon.
#include "energymanagerdbusclient.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

class EnergyManagerDbusClientNoBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientReportsMissingBus();
};

void EnergyManagerDbusClientNoBusTest::initTestCase()
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    QVERIFY(!QDBusConnection::systemBus().isConnected());
}

// A slot connected right after construction hears of the missing bus; the
// client stays inert.
void EnergyManagerDbusClientNoBusTest::clientReportsMissingBus()
{
    EnergyManagerDbusClient client;
    QSignalSpy errors(&client, &EnergyManagerDbusClient::errorOccurred);

    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("DBus system bus not connected"));

    client.refreshChargingData();
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.last().first().toString(),
             QStringLiteral("EnergyManager DBus interface is not available"));
    QVERIFY(client.chargingConfigurations().isEmpty());
    QVERIFY(client.chargingStates().isEmpty());
}

QTEST_GUILESS_MAIN(EnergyManagerDbusClientNoBusTest)
#include "energymanagerdbusclientnobustest.moc"
