/*
 * Wraps one copied DcSimulationCaseData as a DC-family catalogue case; caseData() and dcCaseData()
 * both return the address of that single stored record.
 */
#include "dcsimulationcase.h"

DcSimulationCase::DcSimulationCase(const DcSimulationCaseData &data)
    : m_data(data)
{ }

DcSimulationCase::~DcSimulationCase() = default;

SimulationCaseBase::Family DcSimulationCase::family() const
{
    return FamilyDc;
}

const SimulationCaseData *DcSimulationCase::caseData() const
{
    return &m_data;
}

const DcSimulationCaseData *DcSimulationCase::dcCaseData() const
{
    return &m_data;
}
