#ifndef EXPERIENCEPLUGINENERGYMOCK_H
#define EXPERIENCEPLUGINENERGYMOCK_H

#include <tevra/experienceplugin.h>
#include <tevraenergy/energylogs.h>

#include <QString>

class EnergyJsonHandler;
class EnergyManagerMock;
class SmartChargingManager;
class SpotMarketManager;
class TevraEnergyJsonHandler;

// The energy side of a simulation run. Stands in for the platform's energy
// experience: on init() it copies the recorded energy log to a writable file,
// serves it through the energy manager mock and the "Energy" namespace, and
// composes the smart charging manager with its spot market and the
// "TevraEnergy" namespace over it. Everything it creates is its child.
class ExperiencePluginEnergyMock : public ExperiencePlugin
{
    Q_OBJECT
    Q_INTERFACES(ExperiencePlugin)

public:
    ExperiencePluginEnergyMock();

    // The recorded energy log to replay, a file or a Qt resource path. Read
    // by init() only.
    void setDatabasePath(const QString &databasePath);
    // The sample rate of the power-balance entries that the run replays; the
    // copy of a log without any fails init(). Read by init() only.
    void setReplaySampleRate(EnergyLogs::SampleRate sampleRate);

    void init() override;

    // Null until init() has composed everything, and for good when it failed.
    EnergyManagerMock *energyManager() const;
    SmartChargingManager *smartChargingManager() const;
    SpotMarketManager *spotMarketManager() const;
    // Why init() composed nothing; empty when it composed everything or has
    // not run.
    QString failure() const;
    // The generator that the replayed log's metadata names; empty for a
    // recorded log.
    QString energyLogGenerator() const;

private:
    // The path of a fresh, owner-writable copy of the recorded log under the
    // settings path, or an empty text (with a warning and the failure kept)
    // when it cannot be made.
    QString makeWritableCopy();

    QString m_databasePath;
    EnergyLogs::SampleRate m_replaySampleRate = EnergyLogs::SampleRate1Min;
    EnergyManagerMock *m_energyManager = nullptr;
    SmartChargingManager *m_smartChargingManager = nullptr;
    EnergyJsonHandler *m_energyHandler = nullptr;
    TevraEnergyJsonHandler *m_tevraEnergyHandler = nullptr;
    SpotMarketManager *m_spotMarketManager = nullptr;
    QString m_failure;
    QString m_energyLogGenerator;
};

#endif // EXPERIENCEPLUGINENERGYMOCK_H
