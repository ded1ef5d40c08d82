#ifndef MULTISIMULATIONCASE_H
#define MULTISIMULATIONCASE_H

#include "simulationcasebase.h"

// A multi-charger case; its family (AC or DC) decides which accessor answers
// the record.
class MultiSimulationCase : public SimulationCaseBase
{
public:
    MultiSimulationCase(Family family, const MultiSimulationCaseData &data);
    ~MultiSimulationCase() override;

    Family family() const override;
    const SimulationCaseData *caseData() const override;
    const MultiSimulationCaseData *multiAcCaseData() const override;
    const MultiSimulationCaseData *multiDcCaseData() const override;

private:
    Family m_family;
    MultiSimulationCaseData m_data;
};

#endif // MULTISIMULATIONCASE_H
