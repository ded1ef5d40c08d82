#include "energytestbase.h"
#include "energysettings.h"
#include "settingschange.h"
#include "mockcontrolaccessmanager.h"
#include "rowcheckedrun.h"

#include <tevra/loggingcategories.h>
#include <tevra/tevrasettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTime>

// Thing class ids that the add methods below pass to addThing as thingClassId.
const QUuid EnergyTestBase::mockMeterClassId("2721a051-6e12-471a-baba-21d87c4cebc9");
const QUuid EnergyTestBase::mockChargerClassId("5a3ae99f-c7da-46df-9104-f477be4606b7");
const QUuid EnergyTestBase::mockPhaseSwitchingChargerClassId(
    "9208d9f0-280c-469d-a145-106f3277470c");
const QUuid EnergyTestBase::mockSimpleChargerClassId("29bcf255-b654-4764-be92-399bc26fe7c3");
const QUuid EnergyTestBase::mockCarClassId("4513f801-836e-40a7-8784-c02650a9bdc6");
const QUuid EnergyTestBase::mockEnergyStorageClassId("d0d5bbf0-249c-46ed-ac6a-5f271b2b0b0f");
const QUuid EnergyTestBase::mockDcChargerClassId("52f6b1d1-8a31-4b56-a986-6201dbd2f85d");
const QUuid EnergyTestBase::mockDcVehicleClassId("ab2f6f4c-5b72-43a0-bd5b-e04d0d1bb4f7");

namespace {

// These are the rules used when initTestCase receives empty rules. Info is on everywhere, debug is
// off except for the listed categories, and DBus warnings are off; in Qt rules a later line
// overrides an earlier one for the same category.
const QString defaultLoggingRules = QStringLiteral("*.info=true\n"
                                                   "*.debug=false\n"
                                                   "Application.debug=true\n"
                                                   "Tests.debug=true\n"
                                                   "Experiences.debug=true\n"
                                                   "TevraEnergy.debug=true\n"
                                                   "FakeGrid.debug=true\n"
                                                   "ThingManager.debug=true\n"
                                                   "DBus.warning=false");

// The connection name passed to every injectAndWait call in this file.
const QByteArray defaultConnection = QByteArrayLiteral("default");

// Formats replies as indented JSON for debug output and for failure messages.
QString toIndentedJson(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Builds one thingParams entry, with the param type id as a QUuid string in braces.
QVariantMap thingParam(const char *paramTypeId, const QVariant &value)
{
    return {{QStringLiteral("paramTypeId"), QUuid(paramTypeId).toString()},
            {QStringLiteral("value"), value}};
}

// A directory given relative to the working directory, made absolute with
// its ".." segments resolved.
QString pathBesideWorkingDirectory(const QString &relativePath)
{
    // The relative path must start with '/'. With a working directory of
    // /w/build/tests/auto/energy, "/../../mocks/plugins/fakegrid/" resolves to
    // /w/build/tests/mocks/plugins/fakegrid.
    return QDir(QDir::currentPath() + relativePath).absolutePath();
}

} // namespace

// The default ports are 26655 to 26662, one per MockKind; applySimulationPortBase may replace them
// right away.
EnergyTestBase::EnergyTestBase(QObject *parent)
    : tevraserver::TevraTestBase(parent)
    , networkManager(new MockControlAccessManager(this))
    , mockPorts {{26655, 26656, 26657, 26658, 26659, 26660, 26661, 26662}}
{
    applySimulationPortBase();

    // A set instance id gives each process its own organization name, which QSettings uses to
    // place its files.
    if (qEnvironmentVariableIsSet("TEVRA_SIMULATION_INSTANCE_ID"))
        QCoreApplication::setOrganizationName(
            QStringLiteral("tevra-simulation-%1")
                .arg(QString::fromLocal8Bit(qgetenv("TEVRA_SIMULATION_INSTANCE_ID"))));

    qCDebug(dcTests) << "Running in:" << QDir::currentPath();
    const QString mockPluginPath
        = pathBesideWorkingDirectory(QStringLiteral("/../../mocks/plugins/fakegrid/"));
    qCDebug(dcTests) << "Mock plugin path:" << mockPluginPath;
    const QString energyPluginPath
        = pathBesideWorkingDirectory(QStringLiteral("/../../../energyplugin/"));
    qCDebug(dcTests) << "Energy plugin path:" << energyPluginPath;

    const QString pluginsExtraPath = QString::fromUtf8(qgetenv("TEVRA_PLUGINS_EXTRA_PATH"));
    // The mock plugin directory is appended to an existing colon-separated list, or becomes the
    // whole value when the variable is empty: "/a" becomes "/a:<mock path>".
    qputenv("TEVRA_PLUGINS_EXTRA_PATH",
            (pluginsExtraPath.isEmpty() ? mockPluginPath
                                        : pluginsExtraPath + QLatin1Char(':') + mockPluginPath)
                .toUtf8());

    const QString configurationResource = QStringLiteral(":/energy-manager-configuration.json");
    // The configuration variable is set only when the resource is built into the test binary.
    if (QFileInfo::exists(configurationResource))
        qputenv("TEVRA_ENERGY_MANAGER_CONFIG", configurationResource.toUtf8());

    // Unlike the plugins path, the energy plugins path is overwritten, not extended.
    qputenv("TEVRA_ENERGY_PLUGINS_EXTRA_PATH", energyPluginPath.toUtf8());

    // TEVRA_EXPERIENCE_PLUGINS_PATH is only logged here; it is not set.
    for (const char *name : {"TEVRA_PLUGINS_EXTRA_PATH", "TEVRA_ENERGY_PLUGINS_EXTRA_PATH",
                             "TEVRA_EXPERIENCE_PLUGINS_PATH"})
        qCDebug(dcTests).nospace().noquote() << name << '=' << QString::fromUtf8(qgetenv(name));
}

// The simulation launcher gives every child its own port base. Under ctest the
// registered test port range serves instead, so that programs running in
// parallel never share a control port.
void EnergyTestBase::applySimulationPortBase()
{
    bool ok = false;
    // The simulation base wins over the test base. When neither is set or parses as an integer,
    // the default ports stay.
    int base = qEnvironmentVariableIntValue("TEVRA_SIMULATION_PORT_BASE", &ok);
    if (!ok)
        base = qEnvironmentVariableIntValue("TEVRA_TEST_PORT_BASE", &ok);
    if (!ok)
        return;
    // Each kind gets the base plus its index: with base 30000, kind index 3 gets port 30003.
    for (int i = 0; i < MockKindCount; ++i)
        mockPorts[i] = static_cast<quint16>(base + i);
}

quint16 EnergyTestBase::multiAcChargerPort(int index) const
{
    // The multi-device ports are offset from the meter port by 20 for AC chargers, 40 for AC cars,
    // 60 for DC chargers and 80 for DC vehicles, plus the index. With the meter at 26655, AC
    // charger index 2 gets port 26677.
    return static_cast<quint16>(mockPorts[MockMeter] + 20 + index);
}

quint16 EnergyTestBase::multiAcCarPort(int index) const
{
    return static_cast<quint16>(mockPorts[MockMeter] + 40 + index);
}

quint16 EnergyTestBase::multiDcChargerPort(int index) const
{
    return static_cast<quint16>(mockPorts[MockMeter] + 60 + index);
}

quint16 EnergyTestBase::multiDcVehiclePort(int index) const
{
    return static_cast<quint16>(mockPorts[MockMeter] + 80 + index);
}

bool EnergyTestBase::prepareCoreStartFiles()
{
    const QString translationsPath = TevraSettings::translationsPath();
    QDir().mkpath(translationsPath);
    // Writes a one-byte placeholder .qm file for each of de and en_US. It returns false as soon as
    // one of them cannot be opened; a failed mkpath shows up here.
    for (const QString &language : {QStringLiteral("de"), QStringLiteral("en_US")}) {
        QFile f(translationsPath + QStringLiteral("/tevrad-") + language + QStringLiteral(".qm"));
        if (!f.open(QFile::WriteOnly))
            return false;
        f.write(" ", 1);
    }

    // Opened as the manager opens it, so a lock that a killed run left is gone
    // at once, and cleared under the settings folder's lock.
    SettingsChange everything;
    everything.remove(QString());
    EnergySettings().store(everything);
    return true;
}

void EnergyTestBase::initTestCase(const QString &loggingRules, bool checkExperienceLoaded,
                                  bool disableLogEngine)
{
    // This runs before the base class starts the core. QVERIFY2 returns from this function when it
    // fails.
    QVERIFY2(prepareCoreStartFiles(), "Could not create translation file.");

    tevraserver::TevraTestBase::initTestCase(
        loggingRules.isEmpty() ? defaultLoggingRules : loggingRules, disableLogEngine);
    if (!m_mockTcpServer) // the core did not start; the failure is recorded
        return;

    // The hello reply is logged, and it is also the input to the experience check.
    const QVariant hello
        = injectAndWait(QStringLiteral("JSONRPC.Hello"), QVariantMap(), QUuid(), defaultConnection);
    qCDebug(dcTests).noquote() << toIndentedJson(hello);

    // Notifications are enabled only when the check runs and passes, because a failing QVERIFY2
    // returns first.
    if (checkExperienceLoaded) {
        const QString missing = missingExperience(hello);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        enableNotifications({QStringLiteral("Integrations"), QStringLiteral("Energy"),
                             QStringLiteral("TevraEnergy")});
    }

    // Removes things left over from an earlier run before the first test.
    removeAllThings();
}

QString EnergyTestBase::missingExperience(const QVariant &helloReply)
{
    // Returns an empty string when the experience is loaded; otherwise it returns a message that
    // includes the whole reply.
    const QVariantMap params = helloReply.toMap().value(QStringLiteral("params")).toMap();
    if (!params.contains(QStringLiteral("experiences")))
        return QStringLiteral("No experience plugins loaded!\n%1").arg(toIndentedJson(helloReply));

    // The version is "1.1". The experiences list must contain a map equal to exactly {name,
    // version}, so an entry with extra keys would not match.
    const QString version = QStringLiteral("%1.%2").arg(1).arg(1);
    const QVariantMap experienceDefinition {{QStringLiteral("name"), QStringLiteral("TevraEnergy")},
                                            {QStringLiteral("version"), version}};
    if (!params.value(QStringLiteral("experiences")).toList().contains(experienceDefinition))
        return QStringLiteral("TevraEnergy %1 experience plugins not loaded!\n%2")
            .arg(version, toIndentedJson(helloReply));
    return QString();
}

void EnergyTestBase::cleanupTestCase()
{
    // Things are removed before the base class's cleanup runs.
    removeAllThings();
    tevraserver::TevraTestBase::cleanupTestCase();
}

void EnergyTestBase::init()
{
    RowCheckedRun::noteRunningTest();
    // Each test starts with no things, and cleanup removes them again after it.
    removeAllThings();
}

void EnergyTestBase::cleanup()
{
    removeAllThings();
}

void EnergyTestBase::waitOutMinuteTurn(int clearanceMs)
{
    // Time for the update after the energy log's entry, which comes a moment
    // after the turn itself.
    const int updateMs = 500;
    const QTime now = QTime::currentTime();
    // untilTurnMs is the time left to the next wall-clock minute, from 1 to 60000 ms.
    const int untilTurnMs = 60000 - (now.second() * 1000 + now.msec());
    // The wait happens only when the turn is nearer than the clearance. At 12:00:58.300 with a
    // clearance of 5000 ms, 1700 ms remain, so the call waits 2200 ms; otherwise it returns at
    // once.
    if (untilTurnMs < clearanceMs)
        QTest::qWait(untilTurnMs + updateMs);
}

void EnergyTestBase::removeAllThings()
{
    // Lists every thing and removes them one by one, passing each reply to verifyThingError.
    const QVariant reply = injectAndWait(QStringLiteral("Integrations.GetThings"), QVariantMap(),
                                         QUuid(), defaultConnection);
    const QVariantList things = reply.toMap()
                                    .value(QStringLiteral("params"))
                                    .toMap()
                                    .value(QStringLiteral("things"))
                                    .toList();
    for (const QVariant &entry : things) {
        const QVariantMap thing = entry.toMap();
        const QUuid id = thing.value(QStringLiteral("id")).toUuid();
        qCDebug(dcTests) << "Removing thing" << thing.value(QStringLiteral("name")).toString()
                         << id;
        verifyThingError(removeThing(ThingId(id)));
    }
}

QVariant EnergyTestBase::removeThing(const ThingId &thingId)
{
    qCDebug(dcTests) << "Remove device" << thingId.toString();
    // Returns the raw reply, so the caller can check the error.
    return injectAndWait(QStringLiteral("Integrations.RemoveThing"),
                         {{QStringLiteral("thingId"), thingId.toString()}}, QUuid(),
                         defaultConnection);
}

quint16 EnergyTestBase::portOrDefault(quint16 port, MockKind kind) const
{
    // A port of 0 selects the kind's configured port, so 0 itself can never be requested.
    return port == 0 ? mockPorts[kind] : port;
}

ThingId EnergyTestBase::addThing(const QUuid &thingClassId, const QString &name,
                                 const QVariantList &thingParams)
{
    const QVariantMap params {{QStringLiteral("thingClassId"), thingClassId.toString()},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("thingParams"), thingParams}};
    const QVariant reply = injectAndWait(QStringLiteral("Integrations.AddThing"), params, QUuid(),
                                         defaultConnection);
    // The reply is checked first. If it carries no thingId, toUuid yields a null QUuid and the
    // returned ThingId is null.
    verifyThingError(reply);
    return ThingId(reply.toMap()
                       .value(QStringLiteral("params"))
                       .toMap()
                       .value(QStringLiteral("thingId"))
                       .toUuid());
}

ThingId EnergyTestBase::addMeter(quint16 port)
{
    return addThing(
        mockMeterClassId, QStringLiteral("Meter"),
        {thingParam("7abcc8a1-08b1-45bc-9116-10f9848359f9", int(portOrDefault(port, MockMeter)))});
}

ThingId EnergyTestBase::addCar(quint16 port)
{
    return addThing(
        mockCarClassId, QStringLiteral("Tschitti Tschitti Bäng Bäng"),
        {thingParam("29533bc8-d71e-4ce5-8ce3-bf87f0370391", int(portOrDefault(port, MockCar)))});
}

ThingId EnergyTestBase::addCharger(const QString &phases, quint16 port,
                                   double maxChargingCurrentUpperLimit)
{
    // The charger takes three params: its port, the phases string and the upper current limit.
    return addThing(
        mockChargerClassId, QStringLiteral("Charger"),
        {thingParam("652624a2-8f9a-4bc3-b34f-5e3492af4d30", int(portOrDefault(port, MockCharger))),
         thingParam("facd5c76-d15e-4e29-9929-5e1764ae05dc", phases),
         thingParam("234c6676-1ec0-4eff-bed0-ecee7ce82074", maxChargingCurrentUpperLimit)});
}

ThingId EnergyTestBase::addPhaseSwitchingCharger(const QString &phases, quint16 port,
                                                 double maxChargingCurrentUpperLimit)
{
    return addThing(
        mockPhaseSwitchingChargerClassId, QStringLiteral("Charger with phase count switching"),
        {thingParam("d4492038-51bf-4f3c-8b93-89af4d8edd6b",
                    int(portOrDefault(port, MockPhaseSwitchingCharger))),
         thingParam("fb64b557-d4ee-4a89-9141-0c585ee476c9", phases),
         thingParam("7c1a941d-3eb2-4c6b-90b5-b0faf82dcb73", maxChargingCurrentUpperLimit)});
}

ThingId EnergyTestBase::addSimpleCharger(quint16 port, double maxChargingCurrentUpperLimit)
{
    return addThing(
        mockSimpleChargerClassId, QStringLiteral("Simple charger"),
        {thingParam("e94f863b-47a2-44e4-8103-bb4b8a817f47",
                    int(portOrDefault(port, MockSimpleCharger))),
         thingParam("61943026-985b-4728-bfaa-299d0fbcdcae", maxChargingCurrentUpperLimit)});
}

ThingId EnergyTestBase::addEnergyStorage(uint capacity, quint16 port,
                                         double maxChargingPowerUpperLimit,
                                         double maxDischargingPowerUpperLimit)
{
    // The storage takes its port, capacity, and upper charging and discharging power limits.
    return addThing(
        mockEnergyStorageClassId, QStringLiteral("Energy storage"),
        {thingParam("b074a76f-6382-48b9-b101-1d13904f30c8",
                    int(portOrDefault(port, MockEnergyStorage))),
         thingParam("fd56c49e-98e2-4373-bf23-fd8b5a58e339", capacity),
         thingParam("769391a8-b801-42fc-af63-90367bf46bdf", maxChargingPowerUpperLimit),
         thingParam("559d9434-9b31-4e0d-a654-2ea1e5f65a82", maxDischargingPowerUpperLimit)});
}

ThingId EnergyTestBase::addDcVehicle(quint16 port)
{
    return addThing(mockDcVehicleClassId, QStringLiteral("DC vehicle"),
                    {thingParam("af1c0537-e19e-4d90-b0ee-6d48a1d8f6c3",
                                int(portOrDefault(port, MockDcVehicle)))});
}

ThingId EnergyTestBase::addDcCharger(quint16 port, double minChargingPowerLowerLimit,
                                     double maxChargingPowerUpperLimit,
                                     double minDischargingPowerLowerLimit,
                                     double maxDischargingPowerUpperLimit)
{
    // The DC charger takes its port followed by four power limits in the order of the arguments.
    return addThing(
        mockDcChargerClassId, QStringLiteral("DC charger"),
        {thingParam("dbdbce22-3e9f-4cb0-9d5e-37a114713898",
                    int(portOrDefault(port, MockDcCharger))),
         thingParam("8f0cb98e-7e87-4330-a78c-e7c077a7d771", minChargingPowerLowerLimit),
         thingParam("5a3dca0b-2d84-4d04-8ca0-3ef5e6b34a0f", maxChargingPowerUpperLimit),
         thingParam("8fe554cc-6bc4-45a6-8aea-4526a295d5fc", minDischargingPowerLowerLimit),
         thingParam("f74a974d-97d3-4a93-ac32-66e8c3928da0", maxDischargingPowerUpperLimit)});
}

QNetworkRequest EnergyTestBase::controlRequest(quint16 port, const QString &path,
                                               const QUrlQuery &query) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Sets the manager's controlRequestAttribute to true on every control request.
    request.setAttribute(MockControlAccessManager::controlRequestAttribute, true);
    return request;
}

QNetworkReply *EnergyTestBase::postStates(quint16 port, const QUrlQuery &query)
{
    // The POST has an empty body; all state travels in the query items.
    return networkManager->post(controlRequest(port, QStringLiteral("/setstates"), query),
                                QByteArray());
}

QNetworkReply *EnergyTestBase::setMeterStates(const QVariantMap &phasePowers, bool connected,
                                              quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("connected"), boolText(connected));
    // A phase missing from the map is sent as 0, because an invalid QVariant converts to 0: {"A":
    // 1500} gives A=1500, B=0 and C=0.
    for (const QString &phase : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        query.addQueryItem(QStringLiteral("currentPowerPhase") + phase,
                           QString::number(phasePowers.value(phase).toInt()));
    return postStates(portOrDefault(port, MockMeter), query);
}

QNetworkReply *EnergyTestBase::setCarStates(uint batteryLevel, uint capacity,
                                            uint acMinChargingCurrent, uint acPhaseCount,
                                            quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("batteryLevel"), QString::number(batteryLevel));
    query.addQueryItem(QStringLiteral("capacity"), QString::number(capacity));
    query.addQueryItem(QStringLiteral("acMinChargingCurrent"),
                       QString::number(acMinChargingCurrent));
    query.addQueryItem(QStringLiteral("acPhaseCount"), QString::number(acPhaseCount));
    return postStates(portOrDefault(port, MockCar), query);
}

void EnergyTestBase::addChargerItems(QUrlQuery &query, bool connected, bool power, bool pluggedIn,
                                     const QString &usedPhases, double maxChargingCurrent,
                                     double maxChargingCurrentMaxValue)
{
    // Shared by both charger setters. Booleans go out as "true" or "false", and numbers go through
    // QString::number.
    query.addQueryItem(QStringLiteral("connected"), boolText(connected));
    query.addQueryItem(QStringLiteral("power"), boolText(power));
    query.addQueryItem(QStringLiteral("pluggedIn"), boolText(pluggedIn));
    query.addQueryItem(QStringLiteral("usedPhases"), usedPhases);
    query.addQueryItem(QStringLiteral("maxChargingCurrent"), QString::number(maxChargingCurrent));
    query.addQueryItem(QStringLiteral("maxChargingCurrentMaxValue"),
                       QString::number(maxChargingCurrentMaxValue));
}

QNetworkReply *EnergyTestBase::setChargerStates(bool connected, bool power, bool pluggedIn,
                                                const QString &usedPhases,
                                                double maxChargingCurrent,
                                                double maxChargingCurrentMaxValue, quint16 port)
{
    QUrlQuery query;
    addChargerItems(query, connected, power, pluggedIn, usedPhases, maxChargingCurrent,
                    maxChargingCurrentMaxValue);
    return postStates(portOrDefault(port, MockCharger), query);
}

QNetworkReply *EnergyTestBase::setPhaseSwitchingChargerStates(bool connected, bool power,
                                                              bool pluggedIn,
                                                              const QString &usedPhases,
                                                              double maxChargingCurrent,
                                                              double maxChargingCurrentMaxValue,
                                                              uint desiredPhaseCount, quint16 port)
{
    QUrlQuery query;
    addChargerItems(query, connected, power, pluggedIn, usedPhases, maxChargingCurrent,
                    maxChargingCurrentMaxValue);
    // The phase-switching charger gets one item on top of the common charger items.
    query.addQueryItem(QStringLiteral("desiredPhaseCount"), QString::number(desiredPhaseCount));
    return postStates(portOrDefault(port, MockPhaseSwitchingCharger), query);
}

QNetworkReply *EnergyTestBase::setChargerChargingStates(bool charging, double currentPower,
                                                        quint16 port)
{
    QUrlQuery query;
    // Sends only these two items, to the plain charger's port.
    query.addQueryItem(QStringLiteral("charging"), boolText(charging));
    query.addQueryItem(QStringLiteral("currentPower"), QString::number(currentPower));
    return postStates(portOrDefault(port, MockCharger), query);
}

QNetworkReply *EnergyTestBase::setSimpleChargerStates(bool connected, bool power, bool pluggedIn,
                                                      int phaseCount, double maxChargingCurrent,
                                                      quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("connected"), boolText(connected));
    query.addQueryItem(QStringLiteral("power"), boolText(power));
    query.addQueryItem(QStringLiteral("pluggedIn"), boolText(pluggedIn));
    query.addQueryItem(QStringLiteral("phaseCount"), QString::number(phaseCount));
    query.addQueryItem(QStringLiteral("maxChargingCurrent"), QString::number(maxChargingCurrent));
    return postStates(portOrDefault(port, MockSimpleCharger), query);
}

QNetworkReply *EnergyTestBase::setEnergyStorageStates(uint batteryLevel, int currentPower,
                                                      quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("batteryLevel"), QString::number(batteryLevel));
    query.addQueryItem(QStringLiteral("currentPower"), QString::number(currentPower));
    return postStates(portOrDefault(port, MockEnergyStorage), query);
}

QNetworkReply *EnergyTestBase::setDcVehicleStates(uint batteryLevel, uint capacity,
                                                  double dcMaxChargingPower, quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("batteryLevel"), QString::number(batteryLevel));
    query.addQueryItem(QStringLiteral("capacity"), QString::number(capacity));
    query.addQueryItem(QStringLiteral("dcMaxChargingPower"), QString::number(dcMaxChargingPower));
    return postStates(portOrDefault(port, MockDcVehicle), query);
}

QNetworkReply *EnergyTestBase::setDcChargerStates(bool connected, bool power, bool pluggedIn,
                                                  double chargingPower,
                                                  const QString &chargingCapabilities,
                                                  double minChargingPower, double maxChargingPower,
                                                  double minDischargingPower,
                                                  double maxDischargingPower, quint16 port)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("connected"), boolText(connected));
    query.addQueryItem(QStringLiteral("power"), boolText(power));
    query.addQueryItem(QStringLiteral("pluggedIn"), boolText(pluggedIn));
    query.addQueryItem(QStringLiteral("chargingPower"), QString::number(chargingPower));
    query.addQueryItem(QStringLiteral("chargingCapabilities"), chargingCapabilities);
    query.addQueryItem(QStringLiteral("minChargingPower"), QString::number(minChargingPower));
    query.addQueryItem(QStringLiteral("maxChargingPower"), QString::number(maxChargingPower));
    query.addQueryItem(QStringLiteral("minDischargingPower"), QString::number(minDischargingPower));
    query.addQueryItem(QStringLiteral("maxDischargingPower"), QString::number(maxDischargingPower));
    return postStates(portOrDefault(port, MockDcCharger), query);
}

QNetworkReply *EnergyTestBase::getActionHistory(quint16 port)
{
    // A GET whose reply the caller parses into the list that the helpers below take.
    return networkManager->get(controlRequest(port, QStringLiteral("/actionhistory")));
}

QNetworkReply *EnergyTestBase::clearActionHistory(quint16 port)
{
    return networkManager->get(controlRequest(port, QStringLiteral("/clearactionhistory")));
}

bool EnergyTestBase::verifyActionExecuted(const QVariantList &actionHistory,
                                          const QString &actionName)
{
    // Returns true at the first entry with that name; an empty history gives false.
    for (const QVariant &entry : actionHistory) {
        if (entry.toMap().value(QStringLiteral("name")).toString() == actionName)
            return true;
    }
    return false;
}

QVariant EnergyTestBase::getLastValueFromExecutedAction(const QVariantList &actionHistory,
                                                        const QString &actionName,
                                                        const QString &paramName)
{
    QVariant value;
    // The whole history is scanned, so a later match overwrites an earlier one. Two matching
    // actions with the values 6 and then 16 give 16, and no match gives an invalid QVariant.
    for (const QVariant &entry : actionHistory) {
        const QVariantMap action = entry.toMap();
        if (action.value(QStringLiteral("name")).toString() != actionName)
            continue;
        const QVariantList params = action.value(QStringLiteral("params")).toList();
        for (const QVariant &param : params) {
            const QVariantMap paramMap = param.toMap();
            if (paramMap.value(QStringLiteral("name")).toString() == paramName)
                value = paramMap.value(QStringLiteral("value"));
        }
    }
    return value;
}
