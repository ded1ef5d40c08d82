/*
 * Gives each family accessor a default of nullptr, so a subclass overrides only the accessor for
 * its own family, and callers can test the returned pointer to pick the record type.
 */
#include "simulationcasebase.h"

SimulationCaseBase::~SimulationCaseBase() = default;

const AcSimulationCaseData *SimulationCaseBase::acCaseData() const
{
    return nullptr;
}

const DcSimulationCaseData *SimulationCaseBase::dcCaseData() const
{
    return nullptr;
}

const MultiSimulationCaseData *SimulationCaseBase::multiAcCaseData() const
{
    return nullptr;
}

const MultiSimulationCaseData *SimulationCaseBase::multiDcCaseData() const
{
    return nullptr;
}
