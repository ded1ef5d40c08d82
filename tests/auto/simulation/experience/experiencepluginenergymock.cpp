/*
 * Sets up the simulation's energy experience. init() first makes a writable copy of the configured
 * log, then builds the energy manager mock on that copy and registers its JSON-RPC handler. It
 * then composes the smart charging side over the same manager. A failed copy stops init() before
 * anything is created, which leaves every getter null and the reason in failure().
 */
#include "experiencepluginenergymock.h"

#include "energyexperiencelogging.h"
#include "energyjsonhandler.h"
#include "energylogcopy.h"
#include "energymanagermock.h"
#include "smartchargingcomposition.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/tevrasettings.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Both handlers of the simulation carry this version.
const int handlerMajorVersion = 0;
const int handlerMinorVersion = 2;

} // namespace

ExperiencePluginEnergyMock::ExperiencePluginEnergyMock()
    : ExperiencePlugin(nullptr)
{ }

void ExperiencePluginEnergyMock::setDatabasePath(const QString &databasePath)
{
    m_databasePath = databasePath;
}

void ExperiencePluginEnergyMock::setReplaySampleRate(EnergyLogs::SampleRate sampleRate)
{
    m_replaySampleRate = sampleRate;
}

void ExperiencePluginEnergyMock::init()
{
    qCDebug(dcEnergyExperience()) << "Initializing mock energy experience using DB"
                                  << m_databasePath;

    const QString copyPath = makeWritableCopy();
    if (copyPath.isEmpty())
        return;

    auto *energyManager = new EnergyManagerMock(thingManager(), copyPath, this);
    m_energyHandler = new EnergyJsonHandler(energyManager, this);
    // A failed registration is only logged, and composition still goes ahead.
    if (!jsonRpcServer()->registerJsonHandler(m_energyHandler, handlerMajorVersion,
                                              handlerMinorVersion))
        qCWarning(dcEnergyExperience())
            << "Could not register the JSON-RPC namespace" << m_energyHandler->name();

    const SmartChargingComposition composition
        = SmartChargingComposition::compose(energyManager, thingManager(), jsonRpcServer(),
                                            handlerMajorVersion, handlerMinorVersion, this);
    // Assigned only after composition, so energyManager() stays null until the whole chain exists.
    m_energyManager = energyManager;
    m_spotMarketManager = composition.spotMarketManager;
    m_smartChargingManager = composition.smartChargingManager;
    m_tevraEnergyHandler = composition.jsonHandler;
}

QString ExperiencePluginEnergyMock::makeWritableCopy()
{
    const QString copyDirectory = TevraSettings::settingsPath() + QDir::separator()
        + QStringLiteral("simulation-energylogs");
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(copyDirectory);

    // completeBaseName drops only the last suffix: "day.2022.sqlite" becomes "day.2022". The copy
    // always ends in ".sqlite".
    QString baseName = QFileInfo(m_databasePath).completeBaseName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("energylogs");
    const QString copyPath
        = copyDirectory + QDir::separator() + baseName + QStringLiteral(".sqlite");

    EnergyLogCopy copy(m_databasePath, copyPath, m_replaySampleRate);
    if (!copy.make()) {
        m_failure = copy.error();
        return QString();
    }
    // The generator name is read from the log during the copy. Simulation uses it to tell a
    // generated log from a recorded one.
    m_energyLogGenerator = copy.generator();
    return copyPath;
}

EnergyManagerMock *ExperiencePluginEnergyMock::energyManager() const
{
    return m_energyManager;
}

SmartChargingManager *ExperiencePluginEnergyMock::smartChargingManager() const
{
    return m_smartChargingManager;
}

SpotMarketManager *ExperiencePluginEnergyMock::spotMarketManager() const
{
    return m_spotMarketManager;
}

QString ExperiencePluginEnergyMock::failure() const
{
    return m_failure;
}

QString ExperiencePluginEnergyMock::energyLogGenerator() const
{
    return m_energyLogGenerator;
}
