/*
 * Declares the DC-family case: it keeps its record by value, reports FamilyDc, and overrides the
 * common and DC accessors, so the AC and multi accessors keep the base's nullptr.
 */
#ifndef DCSIMULATIONCASE_H
#define DCSIMULATIONCASE_H

#include "simulationcasebase.h"

class DcSimulationCase : public SimulationCaseBase
{
public:
    explicit DcSimulationCase(const DcSimulationCaseData &data);
    ~DcSimulationCase() override;

    Family family() const override;
    const SimulationCaseData *caseData() const override;
    const DcSimulationCaseData *dcCaseData() const override;

private:
    DcSimulationCaseData m_data;
};

#endif // DCSIMULATIONCASE_H
