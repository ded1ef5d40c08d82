#ifndef ENERGYTESTBASE_H
#define ENERGYTESTBASE_H

#include <tevra/typeduuid.h>
#include <tevratests/tevratestbase.h>

#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <array>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Base of the energy test programs: prepares the environment so that an
// in-process core loads the mock devices plug-in and the energy plug-in,
// starts and empties that core, adds mock things over JSON-RPC and drives them
// through their HTTP control servers.
class EnergyTestBase : public tevraserver::TevraTestBase
{
    Q_OBJECT
public:
    explicit EnergyTestBase(QObject *parent = nullptr);

protected slots:
    void initTestCase(const QString &loggingRules = QString(), bool checkExperienceLoaded = true,
                      bool disableLogEngine = true);
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    // Index of each mock kind in mockPorts.
    enum MockKind {
        MockMeter = 0,
        MockCar,
        MockCharger,
        MockPhaseSwitchingCharger,
        MockSimpleCharger,
        MockEnergyStorage,
        MockDcVehicle,
        MockDcCharger,
        MockKindCount
    };

    // Thing classes of the mock devices plug-in that the harness adds.
    static const QUuid mockMeterClassId;
    static const QUuid mockChargerClassId;
    static const QUuid mockPhaseSwitchingChargerClassId;
    static const QUuid mockSimpleChargerClassId;
    static const QUuid mockCarClassId;
    static const QUuid mockEnergyStorageClassId;
    static const QUuid mockDcChargerClassId;
    static const QUuid mockDcVehicleClassId;

    // Empty translation files and a cleared energy.conf, written before the core starts so that
    // the energy plug-in never reads settings of an earlier run.
    static bool prepareCoreStartFiles();

    void applySimulationPortBase();

    quint16 multiAcChargerPort(int index) const;
    quint16 multiAcCarPort(int index) const;
    quint16 multiDcChargerPort(int index) const;
    quint16 multiDcVehiclePort(int index) const;

    // Why a "JSONRPC.Hello" reply does not list the energy experience
    // "TevraEnergy" 1.1 (exactly its name and version); empty when it does.
    static QString missingExperience(const QVariant &helloReply);

    // The live wiring runs an update of its own at the turn of every minute,
    // when the energy log takes its entry. A test whose steps must not be
    // interleaved with one calls this first: when the next turn is nearer than
    // clearanceMs, it waits until that update has run.
    static void waitOutMinuteTurn(int clearanceMs);

    void removeAllThings();
    QVariant removeThing(const ThingId &thingId);

    // A port of 0 selects the kind's entry of mockPorts.
    ThingId addMeter(quint16 port);
    ThingId addCar(quint16 port);
    ThingId addCharger(const QString &phases, quint16 port, double maxChargingCurrentUpperLimit);
    ThingId addPhaseSwitchingCharger(const QString &phases, quint16 port,
                                     double maxChargingCurrentUpperLimit);
    ThingId addSimpleCharger(quint16 port, double maxChargingCurrentUpperLimit);
    ThingId addEnergyStorage(uint capacity, quint16 port, double maxChargingPowerUpperLimit,
                             double maxDischargingPowerUpperLimit);
    ThingId addDcVehicle(quint16 port);
    ThingId addDcCharger(quint16 port, double minChargingPowerLowerLimit,
                         double maxChargingPowerUpperLimit, double minDischargingPowerLowerLimit,
                         double maxDischargingPowerUpperLimit);

    // Requests to the mock control servers. Each returns the pending reply at
    // once; the caller waits for its finished() signal and deletes it. A port
    // of 0 selects the kind's entry of mockPorts.
    QNetworkReply *setMeterStates(const QVariantMap &phasePowers, bool connected, quint16 port);
    QNetworkReply *setCarStates(uint batteryLevel, uint capacity, uint acMinChargingCurrent,
                                uint acPhaseCount, quint16 port);
    QNetworkReply *setChargerStates(bool connected, bool power, bool pluggedIn,
                                    const QString &usedPhases, double maxChargingCurrent,
                                    double maxChargingCurrentMaxValue, quint16 port);
    QNetworkReply *setPhaseSwitchingChargerStates(bool connected, bool power, bool pluggedIn,
                                                  const QString &usedPhases,
                                                  double maxChargingCurrent,
                                                  double maxChargingCurrentMaxValue,
                                                  uint desiredPhaseCount, quint16 port);
    QNetworkReply *setChargerChargingStates(bool charging, double currentPower, quint16 port);
    QNetworkReply *setSimpleChargerStates(bool connected, bool power, bool pluggedIn,
                                          int phaseCount, double maxChargingCurrent, quint16 port);
    QNetworkReply *setEnergyStorageStates(uint batteryLevel, int currentPower, quint16 port);
    QNetworkReply *setDcVehicleStates(uint batteryLevel, uint capacity, double dcMaxChargingPower,
                                      quint16 port);
    QNetworkReply *setDcChargerStates(bool connected, bool power, bool pluggedIn,
                                      double chargingPower, const QString &chargingCapabilities,
                                      double minChargingPower, double maxChargingPower,
                                      double minDischargingPower, double maxDischargingPower,
                                      quint16 port);
    // These address exactly the given port; 0 is not replaced.
    QNetworkReply *getActionHistory(quint16 port);
    QNetworkReply *clearActionHistory(quint16 port);

    // Look-ups in an action history as read from "/actionhistory".
    static bool verifyActionExecuted(const QVariantList &actionHistory, const QString &actionName);
    static QVariant getLastValueFromExecutedAction(const QVariantList &actionHistory,
                                                   const QString &actionName,
                                                   const QString &paramName);

    QNetworkAccessManager *networkManager = nullptr;
    std::array<quint16, MockKindCount> mockPorts;

private:
    quint16 portOrDefault(quint16 port, MockKind kind) const;
    ThingId addThing(const QUuid &thingClassId, const QString &name,
                     const QVariantList &thingParams);
    QNetworkRequest controlRequest(quint16 port, const QString &path,
                                   const QUrlQuery &query = QUrlQuery()) const;
    QNetworkReply *postStates(quint16 port, const QUrlQuery &query);
    static void addChargerItems(QUrlQuery &query, bool connected, bool power, bool pluggedIn,
                                const QString &usedPhases, double maxChargingCurrent,
                                double maxChargingCurrentMaxValue);
};

#endif // ENERGYTESTBASE_H
