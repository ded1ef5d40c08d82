/*
 * Stores one multi-charger record together with its family. caseData() always returns the record,
 * while multiAcCaseData() and multiDcCaseData() return it only when the stored family matches; a
 * case built as FamilyMultiAc therefore gets nullptr from the DC accessor.
 */
#include "multisimulationcase.h"

MultiSimulationCase::MultiSimulationCase(Family family, const MultiSimulationCaseData &data)
    : m_family(family)
    , m_data(data)
{ }

MultiSimulationCase::~MultiSimulationCase() = default;

SimulationCaseBase::Family MultiSimulationCase::family() const
{
    return m_family;
}

const SimulationCaseData *MultiSimulationCase::caseData() const
{
    return &m_data;
}

const MultiSimulationCaseData *MultiSimulationCase::multiAcCaseData() const
{
    return m_family == FamilyMultiAc ? &m_data : nullptr;
}

const MultiSimulationCaseData *MultiSimulationCase::multiDcCaseData() const
{
    return m_family == FamilyMultiDc ? &m_data : nullptr;
}
