#ifndef SIMULATIONBASE_H
#define SIMULATIONBASE_H

#include "energytestbase.h"

#include <QPointer>

class ExperiencePluginEnergyMock;

namespace tevraserver {

// Starts a fresh in-process core per replayed row: new core configuration,
// emptied settings, a test user, a client on the mock transport and, given a
// recorded database, the mock energy experience replaying it.
class SimulationBase : public EnergyTestBase
{
    Q_OBJECT
public:
    explicit SimulationBase(QObject *parent = nullptr);
    ~SimulationBase() override;

protected slots:
    // Same name as the harness's start-up, which it hides: QTest's automatic
    // initTestCase() lands here.
    void initTestCase(const QString &loggingRules = QString());

protected:
    // Shuts the previous core down and starts one on the database, whose
    // power-balance entries of the sample rate (in minutes) the row replays,
    // with the rules. False (with the failure recorded) when no experience
    // runs for the new core, so the caller must stop.
    bool restartCore(const QString &database, int sampleRate, const QString &loggingRules);

    // Not owned: the core's experience manager owns it. Cleared when that core
    // goes down, so it never outlives the core it was made for.
    QPointer<ExperiencePluginEnergyMock> m_experiencePlugin;
    QString m_databasePath;
    int m_replaySampleRate = 0;

private:
    void writeCoreConfiguration(quint16 tcpPort, quint16 webSocketPort);
};

} // namespace tevraserver

#endif // SIMULATIONBASE_H
