#ifndef MANUALVALUECHECK_H
#define MANUALVALUECHECK_H

#include <QtGlobal>

class Thing;

// The manual values a charger in normal mode takes from its user: a user's
// action is remembered only with them, and a value read back from
// "energy.conf" outside them is not used. A charger charges with the phase
// count 1 or 3, a maximum charging current within the range that it declares
// (the range in which the platform takes a user's action and the manager
// keeps its own), and a power between its maximum discharging and charging
// power. A limit that the charger does not report does not bound.
class ManualValueCheck
{
public:
    explicit ManualValueCheck(const Thing *charger);

    bool acceptsCurrent(double ampere) const;
    bool acceptsPhaseCount(uint phaseCount) const;
    bool acceptsPower(double watt) const;

private:
    // The reported power limit in watt; 0 when the charger reports none.
    double reportedLimit(const char *stateName) const;

    const Thing *m_charger = nullptr;
};

#endif // MANUALVALUECHECK_H
