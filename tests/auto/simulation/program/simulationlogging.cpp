/*
 * Builds the program's logging filter rules and applies them through a switch that refilters only
 * when the verbosity actually changes.
 */
#include "simulationlogging.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(dcSimulation, "Simulation")

QString simulationLoggingRules(bool verbose)
{
    // Later rules override earlier ones, so the leading "*.debug=false" silences every category
    // before the named ones are set. The "TevraEnergy" rule is the sixth (index 5), the position
    // the tests check.
    return QStringList {QStringLiteral("*.debug=false"),
                        QStringLiteral("Application.debug=true"),
                        QStringLiteral("LogEngine.info=false"),
                        QStringLiteral("Simulation.debug=true"),
                        QStringLiteral("Experiences.debug=false"),
                        QStringLiteral("TevraEnergy.debug=%1")
                            .arg(verbose ? QStringLiteral("true") : QStringLiteral("false")),
                        QStringLiteral("FakeGrid.debug=false"),
                        QStringLiteral("DBus.warning=false")}
        .join(QLatin1Char('\n'));
}

SimulationLoggingSwitch::SimulationLoggingSwitch()
{
    QLoggingCategory::setFilterRules(simulationLoggingRules(false));
}

void SimulationLoggingSwitch::setVerbose(bool verbose)
{
    // Setting even identical rules would refilter every category in the process.
    if (verbose == m_verbose)
        return;
    m_verbose = verbose;
    QLoggingCategory::setFilterRules(simulationLoggingRules(verbose));
}
