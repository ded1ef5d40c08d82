#ifndef SINGLEACDEFAULTSIMULATIONCASE_H
#define SINGLEACDEFAULTSIMULATIONCASE_H

#include "simulationcasebase.h"

// The default single-AC case: a one-phase car on a charger of up to 32 A
// that must be full by 22:00 of the household day.
class SingleAcDefaultSimulationCase : public SimulationCaseBase
{
public:
    // The one default case, built on first use.
    static SimulationCaseBase *defaultCase();

    SingleAcDefaultSimulationCase();
    ~SingleAcDefaultSimulationCase() override;

    Family family() const override;
    const SimulationCaseData *caseData() const override;
    const AcSimulationCaseData *acCaseData() const override;

private:
    AcSimulationCaseData m_data;
};

#endif // SINGLEACDEFAULTSIMULATIONCASE_H
