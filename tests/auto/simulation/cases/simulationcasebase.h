#ifndef SIMULATIONCASEBASE_H
#define SIMULATIONCASEBASE_H

#include "acsimulationcasedata.h"
#include "dcsimulationcasedata.h"
#include "multisimulationcasedata.h"

// A replayed day as constant data. Exactly one of the family accessors
// answers the case's record; the others answer nullptr.
class SimulationCaseBase
{
public:
    enum Family { FamilySingleAc = 0, FamilyDc = 1, FamilyMultiAc = 2, FamilyMultiDc = 3 };

    virtual ~SimulationCaseBase();

    virtual Family family() const = 0;
    virtual const SimulationCaseData *caseData() const = 0;
    virtual const AcSimulationCaseData *acCaseData() const;
    virtual const DcSimulationCaseData *dcCaseData() const;
    virtual const MultiSimulationCaseData *multiAcCaseData() const;
    virtual const MultiSimulationCaseData *multiDcCaseData() const;
};

#endif // SIMULATIONCASEBASE_H
