#include "compositiontestbase.h"

#include <tevra/tevrasettings.h>
#include <tevracore/mocktcpserver.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace tevraserver;

// The live energy plug-in as the verification programs meet it: loaded by the
// platform's energy experience from TEVRA_ENERGY_PLUGINS_EXTRA_PATH, composed
// over the core's own energy manager and served as "TevraEnergy" 1.1.
class LivePluginTest : public CompositionTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void helloListsTevraEnergy();
    void phasePowerLimitRoundTrip();
    void newCoreGetsFreshPlugin();

private:
    void startCore();
};

void LivePluginTest::initTestCase()
{
    // Only the platform's energy experience, and only this build's plug-in.
    qunsetenv("TEVRA_EXPERIENCE_PLUGINS_PATH");
    qunsetenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH");
    qputenv("TEVRA_ENERGY_PLUGINS_PATH", "");
    const QString pluginDirectory
        = QDir(QDir::currentPath() + QStringLiteral("/../../../energyplugin/")).absolutePath();
    qputenv("TEVRA_ENERGY_PLUGINS_EXTRA_PATH", pluginDirectory.toUtf8());
}

// Every test meets a new core over no stored energy settings, whatever an
// earlier one stored.
void LivePluginTest::init()
{
    TevraTestBase::cleanupTestCase();
    QFile::remove(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    startCore();
}

void LivePluginTest::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
}

void LivePluginTest::helloListsTevraEnergy()
{
    const QVariantList experiences = helloExperiences();
    QVERIFY2(experiences.contains(QVariantMap({{"name", "TevraEnergy"}, {"version", "1.1"}})),
             qPrintable(QVariant(experiences).toString()));
    QVERIFY(experiences.contains(QVariantMap({{"name", "Energy"}, {"version", "1.0"}})));
}

void LivePluginTest::phasePowerLimitRoundTrip()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    const QVariant reply = injectAndWait(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                                         {{"phasePowerLimit", 16}});
    verifyEnergyError(reply);
    QCOMPARE(checkNotification(spy, QStringLiteral("TevraEnergy.PhasePowerLimitChanged"))
                 .toMap()
                 .value("params")
                 .toMap()
                 .value("phasePowerLimit"),
             QVariant(16));
    QCOMPARE(replyParams(QStringLiteral("TevraEnergy.GetPhasePowerLimit")).value("phasePowerLimit"),
             QVariant(16));
}

void LivePluginTest::newCoreGetsFreshPlugin()
{
    verifyEnergyError(
        injectAndWait(QStringLiteral("TevraEnergy.SetPhasePowerLimit"), {{"phasePowerLimit", 16}}));
    TevraTestBase::cleanupTestCase();
    startCore();

    int tevraEnergyCount = 0;
    for (const QVariant &experience : helloExperiences())
        tevraEnergyCount += experience.toMap().value("name") == QLatin1String("TevraEnergy");
    QCOMPARE(tevraEnergyCount, 1);
    // The new core's manager read the limit that the old one stored.
    QCOMPARE(replyParams(QStringLiteral("TevraEnergy.GetPhasePowerLimit")).value("phasePowerLimit"),
             QVariant(16));
}

void LivePluginTest::startCore()
{
    TevraTestBase::initTestCase(
        QStringLiteral("*.debug=false\nExperiences.debug=true\nTevraEnergy.debug=true"));
    enableNotifications({QStringLiteral("TevraEnergy")});
}

QTEST_GUILESS_MAIN(LivePluginTest)
#include "liveplugintest.moc"
